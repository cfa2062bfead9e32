#pragma once

#include <QString>

#include <functional>

class QWidget;

// The open-file choices of the grid window and its dialogs. The filter is written as the
// windows give it ("Word文档(*.DOC)|*.doc|所有(*.*)|*.*": description and mask in turns).
// Tests answer through the hook instead of a dialog; an empty answer is a cancel.
using OpenFileHook = std::function<QString(const QString &caption, const QString &filter)>;
void SetOpenFileHook(OpenFileHook hook);

QString ChooseOpenFile(QWidget *parent, const QString &caption, const QString &filter);
// The save-file choice; the same hook answers it in tests.
QString ChooseSaveFile(QWidget *parent, const QString &caption, const QString &filter,
                       const QString &defaultSuffix);
// The save-file choice that also tells which filter entry (0-based) was picked; tests answer
// it through their own hook (the entry and the name).
using SaveEntryHook =
    std::function<QString(const QString &caption, const QString &filter, int *entry)>;
void SetSaveEntryHook(SaveEntryHook hook);
QString ChooseSaveFileEntry(QWidget *parent, const QString &caption, const QString &filter,
                            int *entry);
// The filter as QFileDialog takes it ("desc (masks);;desc (masks)").
QString QtFileFilter(const QString &filter);
