#pragma once

#include <functional>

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
// The detail pages and the template menus after the build.
inline FormHook &detailPages()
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

inline void reset()
{
    recordEditing() = {};
    FieldControlClick() = {};
    OpenDocumentField() = {};
    ShowClassTree() = {};
    detailPages() = {};
    designSwitch() = {};
    pickerButton() = {};
}

} // namespace DataFormHooks
