#pragma once

#include "ui_FoemMAJData.h"

#include <QString>
#include <QWidget>

class QCloseEvent;
class TClientDataSet;
class TDataSetProvider;
class TDataSource;
class TSQLQuery;
struct TUpdateFailure;

/// The wallet editing window, the program's main window: filters and a free condition narrow
/// the wallets, "Sélectionner" loads them, the grid corrects the three amounts in place and
/// "Valider" writes every correction in one transaction. Its query works on the connection
/// module's `Database`, which must exist before the window; building the window queries the
/// population frame's lists on the shared connection, and their errors reach the creator.
/// The designed components (Panel1, Label1, Label2, ButtonSelect, Valider, EditWhere,
/// FrameSelectPorteMonnaie1, Frame_SelectIndiv1, DBGrid1) are members under their layout names.
class TFMAJData : public QWidget, public Ui::TFMAJData {
    Q_OBJECT
public:
    explicit TFMAJData(QWidget* parent = nullptr);

    /// The statement's fixed parts.
    static QString BaseStatement();
    static QString OrderClause();
    static QString PendingChangesQuestion();

    TSQLQuery* SQLQuery1;
    TDataSetProvider* DataSetProvider1;
    TClientDataSet* CDS;
    TDataSource* DataSource1;

public slots:
    /// Loads the wallets that the filters and the free condition select.
    void ButtonSelectClick();
    /// Writes the pending corrections in one transaction; on refusal nothing is written, the
    /// operator is told which wallet and why, and every correction stays pending.
    void ValiderClick();
    /// The population frame's "..." button: the frame's own search.
    void Frame_SelectIndiv1ButtonOneIndivClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// Whether pending corrections may be dropped: true when there are none, else the
    /// operator's answer.
    bool MayDiscardChanges();
    QString DescribeRefusal(const TUpdateFailure& error) const;
};
