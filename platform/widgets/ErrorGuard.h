#pragma once

#include "platform/widgets/Application.h"

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

/// The boundary of every handler that Qt calls: a slot connected to a signal, an event handler.
/// An exception that leaves the handler is handed to the application's error display and goes
/// no further, since Qt's own frames must never be unwound by one (Qt does not support it, and
/// the system's Qt libraries carry no unwind tables: what they hold would leak).
namespace ErrorGuard {

/// Runs `handler` now; true when it ended without an exception.
template <typename F>
bool Run(F&& handler) noexcept
{
    try {
        std::invoke(std::forward<F>(handler));
        return true;
    } catch (...) {
        TApplication::ShowCurrentException();
        return false;
    }
}

/// A functor for QObject::connect that runs `Handler` with as many of the signal's arguments as
/// it takes, inside the boundary.
template <typename F>
struct TGuarded {
    F Handler;
    template <typename... A>
        requires std::invocable<const F&, A...>
    void operator()(A&&... args) const noexcept
    {
        try {
            std::invoke(Handler, std::forward<A>(args)...);
        } catch (...) {
            TApplication::ShowCurrentException();
        }
    }
};

} // namespace ErrorGuard

/// `connect(button, &QPushButton::clicked, this, Guarded([this] { ValiderClick(); }))`.
template <typename F>
ErrorGuard::TGuarded<std::decay_t<F>> Guarded(F&& handler)
{
    return {std::forward<F>(handler)};
}

/// `connect(button, &QPushButton::clicked, this, Guarded(this, &TFMAJData::ValiderClick))`.
template <typename T, typename R, typename... A>
auto Guarded(T* object, R (T::*method)(A...))
{
    return Guarded([object, method](A... args) { (object->*method)(std::forward<A>(args)...); });
}
