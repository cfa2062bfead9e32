#pragma once

#include <QString>

class GridWindowApi;
class QAction;
class QMenu;

// The grid window's "文件套打" and "Excel模板" menus of the print drop-down, and their entries'
// output (TemplateOutput does the work).
void BuildDocTemplateMenu(GridWindowApi &w);
void BuildXlsTemplateMenu(GridWindowApi &w);
void WriteDataToDot(GridWindowApi &w, const QAction &entry);
void WriteDataToXLS(GridWindowApi &w, const QAction &entry);

// Registers them at the window's template step; InstallGridFeatures does.
void InstallTemplateMenus();
