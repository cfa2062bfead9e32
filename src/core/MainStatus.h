#pragma once

#include <QString>

#include <functional>

// The status text of the main window's status line (its text panel beside the settings
// picture), for work that runs below the main window (the template output's "正在生成数据文件").
// The main window fills the writer; without one the text goes nowhere.
namespace MainStatus {

using Writer = std::function<void(const QString &text)>;
void setWriter(Writer writer);
// Shows the text and lets the window paint it before a long run starts.
void show(const QString &text);

} // namespace MainStatus
