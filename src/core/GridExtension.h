#pragma once

#include <QString>

#include <memory>

class DataSet;
class GridWindowApi;
class PrintPermit;
class QByteArray;

// What the grid window hands the data form: its table, the page to show, its caption and data
// set, the mode ("add", "edit" or "display") and its row filter.
struct DataFormRequest {
    QString table;
    int page = 0;
    QString caption;
    DataSet *dataSet = nullptr;
    QString mode;
    QString filter;
};

// A feature of the grid window (class tree, editing rules, data form, detail pages, carry mode,
// templates, pictures ...). Its library's installer registers it once at start-up; the window
// calls it at the extension points below, named after the window's steps, and the feature
// works through the window's GridWindowApi only. Every point does nothing by default; points
// that answer say "not handled" by default, and the window then does its own plain work.
class GridExtension
{
public:
    virtual ~GridExtension() = default;

    // The data form over the window's set; false: not shown (add and modify work in the grid).
    virtual bool showCustomDataForm(GridWindowApi &, const DataFormRequest &) { return false; }
    virtual void showClassTree(GridWindowApi &) {}
    // Detail pages; the number made, or -1 when this feature makes none.
    virtual int openDetailTabs(GridWindowApi &) { return -1; }
    // The set's before/after events.
    virtual void attachEditingRules(GridWindowApi &) {}
    // Deletes with its confirmation and rules; false: not handled.
    virtual bool deleteRecord(GridWindowApi &) { return false; }
    // "刷新" of the panels.
    virtual void refreshPanels(GridWindowApi &) {}
    // Adds in carry mode, inserted or appended; false: not handled (a plain add).
    virtual bool addCarriedRecord(GridWindowApi &, bool insert)
    {
        Q_UNUSED(insert)
        return false;
    }
    virtual void restoreCarryChoice(GridWindowApi &) {}
    virtual void storeCarryChoice(GridWindowApi &) {}
    // "添加复制"
    virtual void addRecordCopy(GridWindowApi &) {}
    // The running balance of the bookkeeping module after a save.
    virtual void updateRunningBalance(GridWindowApi &) {}
    // The Word and Excel template menus.
    virtual void buildTemplateMenus(GridWindowApi &) {}
    virtual void birthdayView(GridWindowApi &, const QString &field) { Q_UNUSED(field) }
    virtual void studentCount(GridWindowApi &) {}
    // mnuBm (department true) / mnuFl.
    virtual void runTreeSource(GridWindowApi &, bool department) { Q_UNUSED(department) }
    virtual void showReplaceDialog(GridWindowApi &) {}
    // The picture of a field, as its stored bytes (so that the picture keeps its own format);
    // 1 when the caller is to load PictureFileName into it, 0 otherwise.
    virtual int showPicture(const QByteArray &, const QString &fieldName)
    {
        Q_UNUSED(fieldName)
        return 0;
    }
    // The print preview, under the window's print permit; false: not handled (the window's own
    // preview shows).
    virtual bool previewGrid(GridWindowApi &, const PrintPermit &) { return false; }
    // The main window's "分组显示", "主子表" and "数据追加"/"数据插入" (mode 1 / 0).
    virtual void showGroupPanel(GridWindowApi &, const QString &caption) { Q_UNUSED(caption) }
    virtual void openRelation(GridWindowApi &) {}
    virtual void importData(GridWindowApi &, int mode) { Q_UNUSED(mode) }
    // "查找": the locate dialog over the window's set.
    virtual void showLocateDialog(GridWindowApi &) {}
    // "选择" of the query panel: a value of the field for the editor; false: none picked.
    virtual bool showFieldValuePicker(GridWindowApi &, const QString &field,
                                      const QString &caption, QString &value)
    {
        Q_UNUSED(field)
        Q_UNUSED(caption)
        Q_UNUSED(value)
        return false;
    }
    // "数据查重" over the window's table, read-only for restricted users.
    virtual void showDuplicateCheck(GridWindowApi &, bool readOnly) { Q_UNUSED(readOnly) }
    // "代码维护" and "数据表" of the record menu: the value lists and the code tables of the
    // window's application.
    virtual void showListMaintenance(GridWindowApi &) {}
    virtual void showCodeTables(GridWindowApi &) {}
};

// The registered features, in registration order. The window calls the dispatchers: the
// points without an answer reach every feature; the others stop at the first that handles them.
namespace GridExtensions {

// Registers the feature; it lives until removed or cleared. Answers it for remove().
GridExtension *add(std::unique_ptr<GridExtension> extension);
void remove(GridExtension *extension);
// Empties the registry (ResetGlobals does too).
void clear();

bool showCustomDataForm(GridWindowApi &w, const DataFormRequest &request);
void showClassTree(GridWindowApi &w);
int openDetailTabs(GridWindowApi &w);   // 0 when no feature makes pages
void attachEditingRules(GridWindowApi &w);
bool deleteRecord(GridWindowApi &w);
void refreshPanels(GridWindowApi &w);
bool addCarriedRecord(GridWindowApi &w, bool insert = false);
void restoreCarryChoice(GridWindowApi &w);
void storeCarryChoice(GridWindowApi &w);
void addRecordCopy(GridWindowApi &w);
void updateRunningBalance(GridWindowApi &w);
void buildTemplateMenus(GridWindowApi &w);
void birthdayView(GridWindowApi &w, const QString &field);
void studentCount(GridWindowApi &w);
void runTreeSource(GridWindowApi &w, bool department);
void showReplaceDialog(GridWindowApi &w);
int showPicture(const QByteArray &picture, const QString &fieldName);
bool previewGrid(GridWindowApi &w, const PrintPermit &permit);
void showGroupPanel(GridWindowApi &w, const QString &caption);
void openRelation(GridWindowApi &w);
void importData(GridWindowApi &w, int mode);
void showLocateDialog(GridWindowApi &w);
bool showFieldValuePicker(GridWindowApi &w, const QString &field, const QString &caption,
                          QString &value);
void showDuplicateCheck(GridWindowApi &w, bool readOnly);
void showListMaintenance(GridWindowApi &w);
void showCodeTables(GridWindowApi &w);

} // namespace GridExtensions
