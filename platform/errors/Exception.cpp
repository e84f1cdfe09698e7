#include "platform/errors/Exception.h"

// Warnings and above are shown by default: every error is worth a line on standard error.
Q_LOGGING_CATEGORY(lcTervane, "tervane", QtWarningMsg)

EListError::EListError(int index) : Exception(QStringLiteral("Indice de liste hors limites (%1)").arg(index)) {}
