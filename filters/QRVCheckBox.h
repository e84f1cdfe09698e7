#pragma once

#include "filters/QRVControlsInterface.h"

#include <QCheckBox>

/// A check box that yields one of two stored conditions: SQLclauseTrue while checked,
/// SQLclauseFalse while not. An empty stored condition restricts nothing.
class TQRVCheckBox : public QCheckBox, public IQRVSQLControl {
    Q_OBJECT
    Q_PROPERTY(QString SQLclauseTrue READ SQLclauseTrue WRITE SetSQLclauseTrue)
    Q_PROPERTY(QString SQLclauseFalse READ SQLclauseFalse WRITE SetSQLclauseFalse)
public:
    explicit TQRVCheckBox(QWidget* parent = nullptr);

    const QString& SQLclauseTrue() const { return FSQLclauseTrue; }
    void SetSQLclauseTrue(const QString& Value) { FSQLclauseTrue = Value; }
    const QString& SQLclauseFalse() const { return FSQLclauseFalse; }
    void SetSQLclauseFalse(const QString& Value) { FSQLclauseFalse = Value; }

    /// The stored condition; asked WithAnd, " and (" + condition + ") ".
    QString GetSQLClause(bool WithAnd) override;
    void AppendSQLClause(QString& Where) override;
    /// The caption while checked, then Separator; empty while unchecked.
    QString GetFilterDescription(const QString& Separator) override;

private:
    QString FSQLclauseTrue;
    QString FSQLclauseFalse;
};
