#pragma once

#include <memory>
#include "selection/SearchIndivGridUnit.h"

#include <QString>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class TFrameSelect;
class TQRVCheckBox;
class TQRVClientDataSet;
class TSkinLabel;

namespace Ui {
class TFrame_SelectIndiv;
}

/// Chooses the individuals the wallets belong to: establishments, divisions and regimes
/// (three multi-choice selectors), pupils and other diners (two check boxes), or one single
/// individual found with the search dialog, which then replaces every other choice.
/// Building it queries the three reference tables on the shared connection; database errors
/// go to whoever creates the frame.
class TFrame_SelectIndiv : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_SelectIndiv(QWidget* parent = nullptr);
    ~TFrame_SelectIndiv() override;

    /// The statements that load the three selectors, in their loading order.
    static QString EtablissementSQL();
    static QString DivisionSQL();
    static QString RegimeSQL();

    /// The population condition: INDIVIDU.ID=n while an individual is chosen, else the
    /// selectors' and boxes' pieces (establishment, division, regime, pupils, diners) joined
    /// by " and ". With `WithAnd` a non-empty result begins with " and ".
    QString GetWhereClause(bool WithAnd);

    /// The individual chosen; Id 0 when none.
    const TIndivInfo& Indiv() const { return FIndiv; }

    /// Makes the "..." button call `handler` instead of ButtonOneIndivClick, for a host
    /// window that routes the click through its own handler; that handler must call
    /// ButtonOneIndivClick.
    void RouteButtonOneIndivClick(QObject* context, std::function<void()> handler);

    TQRVClientDataSet* FrameSelectIndivCDS;
    QGroupBox* GroupBox1;
    TFrameSelect* FSelectEtablissement;
    TFrameSelect* FSelectRegime;
    TFrameSelect* FSelectDivision;
    TQRVCheckBox* CheckBoxEleves;
    TQRVCheckBox* CheckBoxCommensaux;
    QPushButton* ButtonOneIndiv;
    QLineEdit* EditOneIndiv;
    QPushButton* ButtonDeleteOneIndiv;
    TSkinLabel* SkinLabel1;

public slots:
    /// "...": the individual found by the search dialog, or none when it was cancelled.
    void ButtonOneIndivClick();
    /// "-": no individual any more; the selectors and boxes count again.
    void ButtonDeleteOneIndivClick();

private:
    void LoadSelectors();
    void ShowIndiv();

    std::unique_ptr<Ui::TFrame_SelectIndiv> ui;
    TIndivInfo FIndiv;
    QString IndivKeyField;
    QMetaObject::Connection FButtonOneIndivConnection;
};
