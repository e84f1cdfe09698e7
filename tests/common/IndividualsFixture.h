#pragma once

#include "testsupport/TestDatabase.h"

#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QString>

/// A few individuals whose names carry what sorting and searching must get right: accents,
/// apostrophes, the same name in two cases, missing first name, badge and reference columns.
///
/// | ID | NOM      | PRENOM | BADGE | STATUT | ETAB | DIVISION | REGIME |
/// |  1 | MARTIN   | Léa    | 10001 | 1      | 1    | 1        | 1      |
/// |  2 | ÉMERY    | Zoé    | 10002 | 1      | 1    | 2        | 2      |
/// |  3 | L'HÔTE   | Noël   | 10003 | 2      | 2    | null     | 1      |
/// |  4 | D'ARCY   | Anaïs  | null  | 1      | 2    | 1        | null   |
/// |  5 | EMERY    | Hugo   | 10005 | 1      | null | 2        | 2      |
/// |  6 | DURAND   | null   | 10006 | 2      | 1    | null     | null   |
/// |  7 | martin   | Théo   | 10007 | 1      | 2    | 1        | 1      |
/// |  8 | LEFÈVRE  | Éloïse | 10008 | 1      | 1    | 2        | 1      |
namespace IndividualsFixture {

inline void Fill(const TTestDatabase& db)
{
    db.Execute(QStringLiteral(
        "insert into STATUT (ID, DESIGNATION) values (1, 'Elève');"
        "insert into STATUT (ID, DESIGNATION) values (2, 'Commensal');"
        "insert into ETABLISSEMENT (ID, DESIGNATION) values (1, 'Collège Jean-Jaurès');"
        "insert into ETABLISSEMENT (ID, DESIGNATION) values (2, 'Lycée Émile-Zola');"
        "insert into DIVISION (ID, DESIGNATION) values (1, '6ème A');"
        "insert into DIVISION (ID, DESIGNATION) values (2, '5ème B');"
        "insert into REGIME (ID, DESIGNATION) values (1, 'Externe');"
        "insert into REGIME (ID, DESIGNATION) values (2, 'Demi-pensionnaire');"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (1, 'MARTIN', 'Léa', 10001, 1, 1, 1, 1);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (2, 'ÉMERY', 'Zoé', 10002, 1, 1, 2, 2);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (3, 'L''HÔTE', 'Noël', 10003, 2, 2, null, 1);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (4, 'D''ARCY', 'Anaïs', null, 1, 2, 1, null);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (5, 'EMERY', 'Hugo', 10005, 1, null, 2, 2);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (6, 'DURAND', null, 10006, 2, 1, null, null);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (7, 'martin', 'Théo', 10007, 1, 2, 1, 1);"
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (8, 'LEFÈVRE', 'Éloïse', 10008, 1, 1, 2, 1);"));
}

/// The identifiers of the visible records, in the dataset's order.
inline QList<int> VisibleIds(const TClientDataSet& ds)
{
    QList<int> ids;
    const int id = ds.FieldByName(QStringLiteral("ID")).Index();
    for (int r = 0; r < ds.RecordCount(); ++r)
        ids.append(ds.ValueAt(r, id).toInt());
    return ids;
}

/// The identifier of the current record, 0 when there is none.
inline int CurrentId(const TClientDataSet& ds)
{
    return ds.RecNo() > 0 ? ds.FieldByName(QStringLiteral("ID")).AsInteger() : 0;
}

} // namespace IndividualsFixture
