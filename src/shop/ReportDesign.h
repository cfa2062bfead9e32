#pragma once

#include "platform/report/ReportDesigner.h"

#include <QDialog>
#include <QString>

#include <functional>

// "报表设计": one button per bill template; each opens its file under report/ in the template
// designer, which saves it in place, so the next print of that bill uses it.
class TfrmReportDesign : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReportDesign(QWidget *parent = nullptr);

    // The button's work: the template's relative name ("report\dbd.rmf"). A missing file is
    // said and opens nothing. `run` shows the designer (default: modally); tests look at it
    // without exec().
    using DesignerRun = std::function<void(Report::ReportDesigner &)>;
    void designTemplate(const QString &relativeName, const DesignerRun &run = {});
};

// What the designer offers for the shop's bills: the variables a print sets (the company lines
// as gsxx holds them) and the fields of the bill lines, with sample values.
Report::DesignerContext ShopDesignerContext();

void ShowReportDesign();
