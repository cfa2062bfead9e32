#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DataSet;
class QWidget;
class TfrmMdiChildNew;

// What later work of the data form plugs into it: record editing, the design tools, the
// panels and the detail pages. Empty until filled; ResetDataFormHooks empties it (tests).
namespace DataFormHooks {

using FormHook = std::function<void(TfrmMdiChildNew &)>;
using ControlHook = std::function<void(TfrmMdiChildNew &, QWidget *control)>;

// Record editing once the form is built (modes, rules on posting, lookups).
inline FormHook &recordEditing()
{
    static FormHook h;
    return h;
}
// A click on a field control or label; a double click on a picture or attachment.
inline ControlHook &FieldControlClick()
{
    static ControlHook h;
    return h;
}
// A document field's double click or menu.
inline ControlHook &OpenDocumentField()
{
    static ControlHook h;
    return h;
}
// The class tree with its panels, when the form opens.
inline FormHook &ShowClassTree()
{
    static FormHook h;
    return h;
}
// The search tools, the data-entry and print commands, before the class tree is shown.
inline FormHook &searchTools()
{
    static FormHook h;
    return h;
}
// "窗体打印": the card printed as it shows.
inline FormHook &PrintDataForm()
{
    static FormHook h;
    return h;
}
// "导出数据...": the form's records (a detail page's "导出" runs it too).
inline FormHook &exportData()
{
    static FormHook h;
    return h;
}
// The detail pages and the template menus after the build.
inline FormHook &detailPages()
{
    static FormHook h;
    return h;
}
// The Word and Excel template menus of the print drop-down, after the detail pages.
inline FormHook &templateMenus()
{
    static FormHook h;
    return h;
}
// The design switch turned on or off.
inline FormHook &designSwitch()
{
    static FormHook h;
    return h;
}
// The picker button beside a field.
inline ControlHook &pickerButton()
{
    static ControlHook h;
    return h;
}

// The query builder over `base` (shown through `display` when given), writing its SELECT into
// `result`; every statement keeps `restriction` (the rows the caller may show). True when a
// query was applied. One dialog per result query, shown again as it was left.
using QueryDialogHook = std::function<bool(DataSet &base, DataSet *display, DataSet &result,
                                           const QStringList *hiddenFields,
                                           const QString &restriction)>;
inline QueryDialogHook &ShowQueryDialog()
{
    static QueryDialogHook h;
    return h;
}
// The record picker over `query` (opened on the caller's statement); true when a row was chosen,
// which is then the query's current row.
using RecordPickerHook =
    std::function<bool(const QString &table, const QString &filter, DataSet &query)>;
inline RecordPickerHook &ShowRecordPicker()
{
    static RecordPickerHook h;
    return h;
}
// The distinct values of one field within `condition`; the chosen value, or empty.
using FieldValuePickerHook =
    std::function<QString(const QString &table, const QString &field, const QString &caption,
                          const QString &condition)>;
inline FieldValuePickerHook &ShowFieldValuePicker()
{
    static FieldValuePickerHook h;
    return h;
}
// A check list of `items`; the checked ones joined with "," (empty when none), or "无" when
// the user cancelled.
using MultiChoiceHook =
    std::function<QString(const QStringList &items, const QStringList &checked)>;
inline MultiChoiceHook &ShowMultiChoice()
{
    static MultiChoiceHook h;
    return h;
}
// The find and the replace dialogs on `dataSet`, made once per `locateQuery`.
using LocateHook = std::function<void(DataSet &locateQuery, DataSet &dataSet)>;
inline LocateHook &ShowLocateDialog()
{
    static LocateHook h;
    return h;
}
inline LocateHook &ShowReplaceDialog()
{
    static LocateHook h;
    return h;
}

inline void reset()
{
    recordEditing() = {};
    FieldControlClick() = {};
    OpenDocumentField() = {};
    ShowClassTree() = {};
    searchTools() = {};
    PrintDataForm() = {};
    exportData() = {};
    detailPages() = {};
    templateMenus() = {};
    designSwitch() = {};
    pickerButton() = {};
    ShowQueryDialog() = {};
    ShowRecordPicker() = {};
    ShowFieldValuePicker() = {};
    ShowMultiChoice() = {};
    ShowLocateDialog() = {};
    ShowReplaceDialog() = {};
}

} // namespace DataFormHooks
