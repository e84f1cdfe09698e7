#pragma once

#include <memory>
#include <QString>
#include <QWidget>

class QCloseEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDataSetProvider;
class TDataSource;
class TDBGrid;
class TFrameSelectPorteMonnaie;
class TFrame_SelectIndiv;
class TSQLQuery;
struct TUpdateFailure;

namespace Ui {
class TFMAJData;
}

/// The wallet editing window, the program's main window: filters and a free condition narrow
/// the wallets, "Sélectionner" loads them, the grid corrects the three amounts in place and
/// "Valider" writes every correction in one transaction. Its query works on the connection
/// module's `Database`, which must exist before the window; building the window queries the
/// population frame's lists on the shared connection, and their errors reach the creator.
class TFMAJData : public QWidget {
    Q_OBJECT
public:
    explicit TFMAJData(QWidget* parent = nullptr);
    ~TFMAJData() override;

    /// The statement's fixed parts.
    static QString BaseStatement();
    static QString OrderClause();
    static QString PendingChangesQuestion();

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* ButtonSelect;
    QPushButton* Valider;
    QLineEdit* EditWhere;
    TFrameSelectPorteMonnaie* FrameSelectPorteMonnaie1;
    TFrame_SelectIndiv* Frame_SelectIndiv1;
    TDBGrid* DBGrid1;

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

    std::unique_ptr<Ui::TFMAJData> ui;
};
