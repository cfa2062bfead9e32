#pragma once

class QTableView;

// Keeps the rows a grid shows as high as their text needs (wrapped memo text, line breaks):
// only the rows in view are measured, whenever they change, so a table of a million rows
// costs what a screenful costs.
void FitRowHeightsToText(QTableView *view);
// The rows in view measured once now; answers how many were measured.
int FitShownRowHeights(QTableView *view);
