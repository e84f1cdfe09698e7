#pragma once
// The SQL layer's trace (logging category tervane.sql) as the tests read it.
#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <mutex>

/// The trace of the SQL layer while the object lives, from every thread; `hook` sees each line
/// on the thread that traced it, as the line is written: the moment between two calls of the
/// engine where a test provokes a fault or a stop. One at a time.
class TSqlTrace {
public:
    explicit TSqlTrace(std::function<void(const QString&)> hook = {})
    {
        {
            const std::lock_guard lock(State().Lock);
            State().Lines.clear();
            State().Hook = std::move(hook);
        }
        QLoggingCategory::setFilterRules(QStringLiteral("tervane.sql.debug=true"));
        State().Previous = qInstallMessageHandler(&TSqlTrace::Handle);
    }
    ~TSqlTrace()
    {
        qInstallMessageHandler(State().Previous);
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard lock(State().Lock);
        State().Hook = nullptr;
    }
    TSqlTrace(const TSqlTrace&) = delete;
    TSqlTrace& operator=(const TSqlTrace&) = delete;

    QStringList Lines() const
    {
        const std::lock_guard lock(State().Lock);
        return State().Lines;
    }
    QString Text() const { return Lines().join(u'\n'); }
    /// Lines that start with `start`.
    int Count(const QString& start) const
    {
        const QStringList lines = Lines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); }));
    }
    bool Has(const QString& start) const { return Count(start) > 0; }
    /// Whether `line` tells that a write of the corrections has run, its answer received: a
    /// block of them (through a server), or one update or delete alone (a database opened in
    /// the process).
    static bool IsWrite(const QString& line)
    {
        if (line.startsWith(QStringLiteral("close cursor: ")))
            return line.contains(QStringLiteral(" since open: execute block"));
        return line.startsWith(QStringLiteral("execute: "))
               && (line.contains(QStringLiteral(" ms: update ")) || line.contains(QStringLiteral(" ms: delete from ")));
    }

private:
    struct TState {
        std::mutex Lock;
        QStringList Lines;
        std::function<void(const QString&)> Hook;
        QtMessageHandler Previous = nullptr;
    };
    static TState& State()
    {
        static TState state;
        return state;
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!context.category || qstrcmp(context.category, "tervane.sql") != 0) {
            if (State().Previous)
                State().Previous(type, context, message);
            return;
        }
        std::function<void(const QString&)> hook;
        {
            const std::lock_guard lock(State().Lock);
            State().Lines.append(message);
            hook = State().Hook;
        }
        // outside the lock: the hook may wait for another thread that traces too
        if (hook)
            hook(message);
    }
};
