#pragma once

#include "platform/dataset/DataSetProvider.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TSQLConnection;

/// Reading wallets back after a connection lost, on the worker thread: the server may take a
/// while to come back, so a read that fails for want of the connection is tried again, waiting
/// longer each time, until it succeeds, the stop is asked for or the time allowed has passed.
namespace ReadBack {

/// First pause between two attempts; it doubles up to MaxPauseMs.
constexpr int FirstPauseMs = 250;
constexpr int MaxPauseMs = 8000;

/// TDataSetProvider::ReadCurrentValues, tried again after a failure of the connection while
/// `budgetMs` allows; `attempt` (when given) says which attempt runs, from 1. A stop (`stop`)
/// ends it with EFirebirdError::Cancelled; any other failure, or the last one, is raised.
std::vector<TCurrentValues> CurrentValues(TSQLConnection& connection, const TUpdateBatch& batch,
                                          const std::vector<std::uint32_t>& rows, const std::atomic<bool>* stop,
                                          std::atomic<int>* attempt, qint64 budgetMs);

} // namespace ReadBack
