/*
 * Keeps the features of the grid window in one list and passes the window's calls on to them. A
 * feature enters by add, which takes ownership, and is destroyed by remove or clear. The
 * dispatchers below are thin: those without an answer go through each and reach the whole list,
 * those with an answer go through first and end at the feature that handles the call. Both walk a
 * copy of the list in registration order, so that order decides who is asked first. With an empty
 * list the calls do nothing and answer false or 0.
 */
#include "core/GridExtension.h"

#include "core/Globals.h"

#include <vector>

namespace GridExtensions {

namespace {

// A static inside the function is built on first use, so a feature registered while other statics
// are still being set up finds the list ready.
std::vector<std::unique_ptr<GridExtension>> &registry()
{
    static std::vector<std::unique_ptr<GridExtension>> extensions;
    return extensions;
}

// Exists for its side effect: setting it up hands clear to RegisterStateReset before main starts.
// The comma expression merely gives the constant a value.
const bool registryReset = (RegisterStateReset(&clear), true);

// A copy of the list: a feature may register or remove features while it runs.
std::vector<GridExtension *> snapshot()
{
    // A feature registered during a call is not in this copy and gets its turn with the next call.
    std::vector<GridExtension *> out;
    for (const auto &e : registry())
        out.push_back(e.get());
    return out;
}

template <class F>
void each(F f)
{
    for (GridExtension *e : snapshot())
        f(*e);
}

// Features behind the one that answers true are not asked, so a feature that answers true without
// doing the work would keep the others from it.
template <class F>
bool first(F f)
{
    for (GridExtension *e : snapshot()) {
        if (f(*e))
            return true;
    }
    return false;
}

} // namespace

GridExtension *add(std::unique_ptr<GridExtension> extension)
{
    // The pointer is taken before the move, which leaves the unique_ptr empty. A null feature is
    // not stored and comes back as null.
    GridExtension *raw = extension.get();
    if (raw)
        registry().push_back(std::move(extension));
    return raw;
}

// Erasing destroys the feature, so the caller's pointer is dead afterwards. A pointer that is not
// in the list changes nothing.
void remove(GridExtension *extension)
{
    auto &r = registry();
    for (auto it = r.begin(); it != r.end(); ++it) {
        if (it->get() == extension) {
            r.erase(it);
            return;
        }
    }
}

void clear() { registry().clear(); }

bool showCustomDataForm(GridWindowApi &w, const DataFormRequest &request)
{
    return first([&](GridExtension &e) { return e.showCustomDataForm(w, request); });
}

void showClassTree(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.showClassTree(w); });
}

int openDetailTabs(GridWindowApi &w)
{
    int pages = 0;
    // A negative number passes the question on, while 0 already counts as handled. With answers
    // -1, 3 and 2 the result is 3 and the third feature is not asked.
    first([&](GridExtension &e) {
        const int n = e.openDetailTabs(w);
        if (n < 0)
            return false;
        pages = n;
        return true;
    });
    return pages;
}

void attachEditingRules(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.attachEditingRules(w); });
}

bool deleteRecord(GridWindowApi &w)
{
    return first([&](GridExtension &e) { return e.deleteRecord(w); });
}

void refreshPanels(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.refreshPanels(w); });
}

bool addCarriedRecord(GridWindowApi &w, bool insert)
{
    return first([&](GridExtension &e) { return e.addCarriedRecord(w, insert); });
}

void updateRunningBalance(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.updateRunningBalance(w); });
}

void restoreCarryChoice(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.restoreCarryChoice(w); });
}

void storeCarryChoice(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.storeCarryChoice(w); });
}

void addRecordCopy(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.addRecordCopy(w); });
}

void buildTemplateMenus(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.buildTemplateMenus(w); });
}

void birthdayView(GridWindowApi &w, const QString &field)
{
    each([&](GridExtension &e) { e.birthdayView(w, field); });
}

void studentCount(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.studentCount(w); });
}

void runTreeSource(GridWindowApi &w, bool department)
{
    each([&](GridExtension &e) { e.runTreeSource(w, department); });
}

void showReplaceDialog(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.showReplaceDialog(w); });
}

int showPicture(const QByteArray &picture, const QString &fieldName)
{
    int answer = 0;
    // Any answer other than 0 ends the search and is returned; if none comes, answer still holds
    // the 0 of the last feature asked.
    first([&](GridExtension &e) {
        answer = e.showPicture(picture, fieldName);
        return answer != 0;
    });
    return answer;
}

bool previewGrid(GridWindowApi &w, const PrintPermit &permit)
{
    return first([&](GridExtension &e) { return e.previewGrid(w, permit); });
}

void showGroupPanel(GridWindowApi &w, const QString &caption)
{
    each([&](GridExtension &e) { e.showGroupPanel(w, caption); });
}

void openRelation(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.openRelation(w); });
}

void importData(GridWindowApi &w, int mode)
{
    each([&](GridExtension &e) { e.importData(w, mode); });
}

void showLocateDialog(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.showLocateDialog(w); });
}

bool showFieldValuePicker(GridWindowApi &w, const QString &field, const QString &caption,
                          QString &value)
{
    return first([&](GridExtension &e) { return e.showFieldValuePicker(w, field, caption, value); });
}

void showDuplicateCheck(GridWindowApi &w, bool readOnly)
{
    each([&](GridExtension &e) { e.showDuplicateCheck(w, readOnly); });
}

void showListMaintenance(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.showListMaintenance(w); });
}

void showCodeTables(GridWindowApi &w)
{
    each([&](GridExtension &e) { e.showCodeTables(w); });
}

} // namespace GridExtensions
