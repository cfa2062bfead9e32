#pragma once

#include <QString>

// Names of the window entries in the registry (core/AppServices.h). The dispatcher shows a
// window by its name; the subsystem that owns the window fills the entry under the same name at
// start-up. Keep one constant per show routine.
namespace WindowNames {

// ---- shop documents and master data ------------------------------------------------------------
inline const QString ShowPurchaseEntry = QStringLiteral("ShowPurchaseEntry");
inline const QString ShowSalesEntry = QStringLiteral("ShowSalesEntry");
inline const QString ShowWarehouseList = QStringLiteral("ShowWarehouseList");
inline const QString ShowSupplierList = QStringLiteral("ShowSupplierList");
inline const QString ShowEmployees = QStringLiteral("ShowEmployees");
inline const QString ShowGoodsList = QStringLiteral("ShowGoodsList");
inline const QString ShowCustomers = QStringLiteral("ShowCustomers");
inline const QString ShowPurchaseReturn = QStringLiteral("ShowPurchaseReturn");
inline const QString ShowSalesReturn = QStringLiteral("ShowSalesReturn");
inline const QString ShowInitialise = QStringLiteral("ShowInitialise");
inline const QString ShowReportDesign = QStringLiteral("ShowReportDesign");
inline const QString ShowBackupRestore = QStringLiteral("ShowBackupRestore");
inline const QString ShowShopSettings = QStringLiteral("ShowShopSettings");

// ---- point of sale and members -----------------------------------------------------------------
inline const QString ShowPriceManagement = QStringLiteral("ShowPriceManagement");
inline const QString ShowPos = QStringLiteral("ShowPos");
inline const QString ShowPosQuery = QStringLiteral("ShowPosQuery");
inline const QString ShowPosReturn = QStringLiteral("ShowPosReturn");
inline const QString ShowReceiptReprint = QStringLiteral("ShowReceiptReprint");
inline const QString ShowMembers = QStringLiteral("ShowMembers");

// ---- stock, accounts and shop statistics -------------------------------------------------------
inline const QString ShowSupplierLedger = QStringLiteral("ShowSupplierLedger");
inline const QString ShowCustomerLedger = QStringLiteral("ShowCustomerLedger");
inline const QString ShowCurrentStock = QStringLiteral("ShowCurrentStock");
inline const QString ShowPurchaseQuery = QStringLiteral("ShowPurchaseQuery");
inline const QString ShowSalesQuery = QStringLiteral("ShowSalesQuery");
inline const QString ShowLossOverflowBill = QStringLiteral("ShowLossOverflowBill");
inline const QString ShowStocktake = QStringLiteral("ShowStocktake");
inline const QString ShowStockTransfer = QStringLiteral("ShowStockTransfer");
inline const QString ShowStockAlarm = QStringLiteral("ShowStockAlarm");
inline const QString ShowBusinessAnalysis = QStringLiteral("ShowBusinessAnalysis");
inline const QString ShowSalespersonSales = QStringLiteral("ShowSalespersonSales");
inline const QString ShowGoodsSalesStats = QStringLiteral("ShowGoodsSalesStats");
inline const QString ShowGoodsSalesRanking = QStringLiteral("ShowGoodsSalesRanking");

// ---- system functions of the main window -------------------------------------------------------
inline const QString ShowSystemSettings = QStringLiteral("ShowSystemSettings");   // "系统设置(&S)..."
inline const QString ShowSplashSettings = QStringLiteral("ShowSplashSettings");   // "启动界面"
inline const QString ShowTipOfTheDay = QStringLiteral("ShowTipOfTheDay");
inline const QString ShowMessageCompose = QStringLiteral("ShowMessageCompose");   // "信息发布"
inline const QString ShowMessageHistory = QStringLiteral("ShowMessageHistory");   // "历史消息"
inline const QString ShowOnlineUsers = QStringLiteral("ShowOnlineUsers");
inline const QString ShowOperationLog = QStringLiteral("ShowOperationLog");
inline const QString ShowReminders = QStringLiteral("ShowReminders");
inline const QString OpenBGMusic = QStringLiteral("OpenBGMusic");   // play the background music
inline const QString CloseMusic = QStringLiteral("CloseMusic");     // pause it
inline const QString SetMusic = QStringLiteral("SetMusic");         // choose the music file
inline const QString ShowHelp = QStringLiteral("ShowHelp");         // the help document
inline const QString CheckUpdate = QStringLiteral("CheckUpdate");   // the online update check

} // namespace WindowNames
