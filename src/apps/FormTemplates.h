#pragma once

class QAction;
class TfrmMdiChildNew;

// The data form's Word and Excel template menus under its print button, and their output
// (TemplateOutput does the work). The form differs from the grid window: a missing Word
// template stops the output, its detail markers are "@GRID1" … in upper case, and an Excel
// memo field gives the plain text of its rich text.
void BuildWordTemplateMenu(TfrmMdiChildNew &form);
void BuildExcelTemplateMenu(TfrmMdiChildNew &form);
void WordTemplateItemClick(TfrmMdiChildNew &form, const QAction &entry);
void ExcelTemplateItemClick(TfrmMdiChildNew &form, const QAction &entry);
// The tool buttons "输出数据到Excel模板" and "Word模板交换数据" of the form's tool bar.
void AddTemplateButtons(TfrmMdiChildNew &form);

// Fills the data form's template-menu entry; the apps installer does.
void InstallFormTemplates();
