#include "platform/sql/DatabaseError.h"

#include <ibase.h>

#include <algorithm>
#include <initializer_list>

namespace {

// The engine reports a cause with several codes, the most general first ("deadlock", then
// "update conflicts with concurrent update"): any of them classifies the error.
bool HasAny(const QList<long long>& codes, std::initializer_list<ISC_STATUS> wanted)
{
    return std::any_of(codes.begin(), codes.end(), [&](long long code) {
        return std::find(wanted.begin(), wanted.end(), ISC_STATUS(code)) != wanted.end();
    });
}

} // namespace

bool EFirebirdError::IsConnectionLost() const
{
    return HasAny(FCodes, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                           isc_conn_lost, isc_att_shutdown, isc_net_server_shutdown, isc_shutdown, isc_bad_db_handle});
}

bool EFirebirdError::IsLockConflict() const
{
    return HasAny(FCodes, {isc_lock_conflict, isc_lock_timeout, isc_deadlock, isc_update_conflict});
}

bool EFirebirdError::IsCancelled() const
{
    return HasAny(FCodes, {isc_cancelled});
}

EFirebirdError EFirebirdError::Cancelled(QString operation)
{
    EFirebirdError error(QStringLiteral("Opération arrêtée à la demande"), isc_cancelled);
    error.WithContext(std::move(operation));
    return error;
}

bool EFirebirdError::IsSessionFailure() const
{
    return IsConnectionLost() || IsCancelled()
        || HasAny(FCodes, {isc_bad_trans_handle, isc_bug_check, isc_io_error, isc_sys_request, isc_virmemexh, isc_unavailable,
                           isc_connect_reject, isc_net_lookup_err, isc_net_init_error, isc_net_connect_err, isc_shutinprog});
}
