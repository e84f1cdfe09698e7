#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/Exception.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

/// The contract through which every filter control yields its SQL condition. A condition is
/// a string; empty means no restriction. Asked `WithAnd`, a non-empty condition begins with
/// " and " so that conditions join by plain concatenation. The interface never owns the
/// control: the control belongs to its window.
class IQRVSQLControl {
public:
    virtual QString GetSQLClause(bool WithAnd) = 0;
    /// Where empty: becomes GetSQLClause(false); otherwise GetSQLClause(true) is appended.
    virtual void AppendSQLClause(QString& Where) = 0;
    /// Label, " : ", the chosen text, then Separator; empty when nothing is chosen.
    virtual QString GetFilterDescription(const QString& Separator) = 0;

protected:
    ~IQRVSQLControl() = default;
};

/// Joins the condition of `Control` onto `Where`, exactly as AppendSQLClause does.
void AppendControlClause(QString& Where, IQRVSQLControl& Control);

/// `Text` as an SQL string literal: between single quotes, each single quote of its own doubled.
QString QuotedStr(const QString& Text);

/// Item `index` of `list`, or EListError.
const QString& ListItemAt(const QStringList& list, int index);

/// Whether the control itself is enabled, whatever its parents: a filter keeps its
/// condition when the frame around it is disabled.
bool ControlEnabled(const QWidget* control);

/// Reopens `DataSet` and hands each row's "designation" and "ID" (column names compared
/// without case) to `add`, in order; both are read before `add`, so that a missing column
/// leaves a control's entries and identifiers parallel.
void ForEachDesignation(TDataSet* DataSet, const std::function<void(const QString& designation, const QString& id)>& add);
