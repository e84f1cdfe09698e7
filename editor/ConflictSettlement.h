#pragma once

#include "editor/WalletCorrections.h"

#include <functional>
#include <vector>

class QWidget;
class TClientDataSet;
struct TCurrentValues;

namespace ConflictSettlement {

/// Asks the operator what becomes of each wallet a commit found changed or deleted by somebody
/// else (`current`: what the database holds now), and settles the dataset's changes so: one
/// wallet in its own dialog (made current first by `makeCurrent`), several in one list.
WalletCorrections::TSettlement Settle(QWidget* parent, TClientDataSet& wallets, const std::vector<TCurrentValues>& current,
                                      const std::function<void(std::uint32_t)>& makeCurrent);

} // namespace ConflictSettlement
