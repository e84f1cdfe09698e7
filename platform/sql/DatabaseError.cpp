/*
 * Classifies a Firebird error by the engine codes it carries and turns them into a French sentence
 * for the operator. Each test asks whether any code of the status belongs to a set of isc_
 * constants, so a cause reported under both a general and a specific code is found through either
 * one. Explanation tests the causes in a fixed order, and the first match gives the sentence.
 */
#include "platform/sql/DatabaseError.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

namespace {

// The engine reports a cause with several codes, the most general first ("deadlock", then
// "update conflicts with concurrent update"): any of them classifies the error.
bool HasAny(const QList<long long>& codes, std::initializer_list<ISC_STATUS> wanted)
{
    return std::any_of(codes.begin(), codes.end(), [&](long long code) {
        // Codes are kept as long long and compared after conversion to ISC_STATUS.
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
    // Built with the single code isc_cancelled, so IsCancelled, IsSessionFailure and Explanation
    // treat it like a cancel reported by the engine; its statement stays empty.
    EFirebirdError error(QStringLiteral("Opération arrêtée à la demande"), isc_cancelled);
    error.WithContext(std::move(operation));
    return error;
}

bool EFirebirdError::IsSessionFailure() const
{
    // Every lost connection or cancel is also a session failure, as are broken handles, engine or
    // disk faults, refused connections and shutdowns in progress.
    return IsConnectionLost() || IsCancelled()
        || HasAny(FCodes, {isc_bad_trans_handle, isc_bug_check, isc_io_error, isc_sys_request, isc_virmemexh, isc_unavailable,
                           isc_connect_reject, isc_net_lookup_err, isc_net_init_error, isc_net_connect_err, isc_shutinprog});
}

QString EFirebirdError::Explanation() const
{
    // The order matters. An isc_network_error during attach is reported as a server out of reach,
    // not as a lost connection, because that test comes before IsConnectionLost. A system error of
    // EACCES with isc_io_error gives the read-only sentence, not the read or write failure.
    if (IsCancelled())
        return QStringLiteral("L'opération a été arrêtée à la demande.");
    if (HasAny(FCodes, {isc_login, isc_login_error}))
        return QStringLiteral("La base de données a refusé la connexion : le nom d'utilisateur ou le mot de passe des paramètres de "
                              "connexion est incorrect.");
    if (HasAny(FCodes, {isc_bad_db_format, isc_db_corrupt, isc_wrong_ods, isc_badodsver}))
        return QStringLiteral("Le fichier de la base de données est endommagé, ou n'est pas une base de données de ce programme.");
    if (HasAny(FCodes, {isc_read_only_database}) || FSystemError == EROFS || FSystemError == EACCES || FSystemError == EPERM)
        return QStringLiteral("Le fichier de la base de données ne peut pas être ouvert en écriture : il est en lecture seule, ou "
                              "les droits sur ce fichier ou son dossier ne le permettent pas.");
    // Example: isc_io_error with ENOENT says the file is missing; isc_io_open_err with no system
    // error says it is missing or cannot be opened; any other system error gives the generic read
    // or write failure.
    if (HasAny(FCodes, {isc_io_error, isc_io_open_err, isc_io_access_err}))
        return FSystemError == ENOENT || FSystemError == ENOTDIR
                   ? QStringLiteral("Le fichier de la base de données est introuvable : vérifiez le chemin de la base dans la "
                                    "configuration.")
               // a server does not pass the system's error on: the file could not be opened
               : FSystemError == 0 && HasAny(FCodes, {isc_io_open_err})
                   ? QStringLiteral("Le fichier de la base de données est introuvable, ou ne peut pas être ouvert : vérifiez le "
                                    "chemin de la base dans la configuration.")
                   : QStringLiteral("Le fichier de la base de données n'a pas pu être lu ou écrit.");
    if (HasAny(FCodes, {isc_net_connect_err, isc_net_lookup_err, isc_connect_reject, isc_unavailable})
        || (Operation() == QStringLiteral("attach") && HasAny(FCodes, {isc_network_error})))
        return QStringLiteral("Le serveur de base de données est injoignable : vérifiez qu'il fonctionne et que le réseau le "
                              "permet.");
    if (IsConnectionLost())
        return QStringLiteral("La connexion à la base de données a été perdue.");
    if (IsLockConflict())
        return QStringLiteral("Les données sont en cours de modification sur un autre poste.");
    if (Operation() == QStringLiteral("prepare"))
        return QStringLiteral("La base de données n'a pas accepté l'instruction (voir le détail).");
    return QStringLiteral("La base de données a refusé l'opération.");
}
