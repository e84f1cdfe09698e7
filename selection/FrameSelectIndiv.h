#pragma once

#include "selection/SearchIndivGridUnit.h"
#include "ui_FrameSelectIndiv.h"

#include <QString>
#include <QWidget>
#include <functional>

class TQRVClientDataSet;

/// Chooses the individuals the wallets belong to: establishments, divisions and regimes
/// (three multi-choice selectors), pupils and other diners (two check boxes), or one single
/// individual found with the search dialog, which then replaces every other choice.
/// Building it queries the three reference tables on the shared connection; database errors
/// go to whoever creates the frame. The designed components (GroupBox1, FSelectEtablissement,
/// FSelectRegime, FSelectDivision, CheckBoxEleves, CheckBoxCommensaux, ButtonOneIndiv,
/// EditOneIndiv, ButtonDeleteOneIndiv, SkinLabel1) are members under their layout names.
class TFrame_SelectIndiv : public QWidget, public Ui::TFrame_SelectIndiv {
    Q_OBJECT
public:
    explicit TFrame_SelectIndiv(QWidget* parent = nullptr);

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

public slots:
    /// "...": the individual found by the search dialog, or none when it was cancelled.
    void ButtonOneIndivClick();
    /// "-": no individual any more; the selectors and boxes count again.
    void ButtonDeleteOneIndivClick();

private:
    void LoadSelectors();
    void ShowIndiv();

    TIndivInfo FIndiv;
    QString IndivKeyField;
    QMetaObject::Connection FButtonOneIndivConnection;
};
