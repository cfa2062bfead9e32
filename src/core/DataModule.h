#pragma once

#include <QObject>

// The data module: owner of the shared database connection. Created first by the main routine
// and living until the program ends.
class TDModule : public QObject
{
    Q_OBJECT
public:
    explicit TDModule(QObject *parent = nullptr);
    ~TDModule() override;
};

extern TDModule *DModule;
