#pragma once

// Legal acts of the three kinds for the legal-basis tests, in place of the database's own acts:
// in force, expired and withdrawn acts, link rows naming values, rows of zeros, a link row whose
// period ended, and the date ranges of the simplified choice.
//
//   101 type 1, 2000-2099: spec 1 (link period ended 2001); SKWZ (1,1,1,1) and (0,2,2,2); SPJA (1,1)
//   102 type 1, 2010-2099: spec 2; SKWZ (2,3,3,2)
//   103 type 1, 2000-2099, withdrawn: spec 3
//   104 type 1, 1990-1999 (expired): spec 4; SKWZ (4,4,4,1)
//   105 type 1, 2000-2099: spec 0; SKWZ (0,0,0,0)
//   106 type 3: kind 1;  107 type 3: kind 0;  109 type 3, withdrawn: kind 2
//   108 type 2: spec 5
// SKWZ is (speciality, field of study, education, scope). Speciality 9 may be chosen in the
// simplified mode only until 2010. Penalty kind 0 exists as a dictionary entry.
#include "tests/rub/RubTestSupport.h"

namespace rubtest {

inline void loadLegalActs(RubDb& db)
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    for (const char* table : {"dt_rub_akty_spec", "dt_rub_akty_skwz", "dt_rub_akty_spec_spja", "dt_rub_akty_kara",
                              "rub_upraw_podstawa", "rub_kara_podstawa", "dt_rub_akty_prawne"})
        db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
    struct Act {
        int id, type;
        const char *from, *to, *valid;
    };
    const Act acts[] = {{101, 1, "2000-01-01", "2099-12-31", "1"}, {102, 1, "2010-01-01", "2099-12-31", "1"},
                        {103, 1, "2000-01-01", "2099-12-31", "0"}, {104, 1, "1990-01-01", "1999-12-31", "1"},
                        {105, 1, "2000-01-01", "2099-12-31", "1"}, {106, 3, "2000-01-01", "2099-12-31", "1"},
                        {107, 3, "2000-01-01", "2099-12-31", "1"}, {108, 2, "2000-01-01", "2099-12-31", "1"},
                        {109, 3, "2000-01-01", "2099-12-31", "0"}};
    for (const Act& a : acts)
        db.exec(QStringLiteral("insert into dt_rub_akty_prawne (id, text_short, text, data_od, data_do, typ, valid)"
                               " values (:I, :S, :T, :F, :D, :Y, :V)"),
                {{QStringLiteral("I"), a.id},
                 {QStringLiteral("S"), QStringLiteral("Akt %1").arg(a.id)},
                 {QStringLiteral("T"), QStringLiteral("Pełna treść aktu %1").arg(a.id)},
                 {QStringLiteral("F"), QDate::fromString(QString::fromLatin1(a.from), Qt::ISODate)},
                 {QStringLiteral("D"), QDate::fromString(QString::fromLatin1(a.to), Qt::ISODate)},
                 {QStringLiteral("Y"), a.type},
                 {QStringLiteral("V"), QString::fromLatin1(a.valid)}});
    const char* const rows[] = {
        "insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do) values (1, 101, 1, '2000-01-01', '2001-12-31')",
        "insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do) values (2, 102, 2, '2010-01-01', '2099-12-31')",
        "insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do) values (3, 103, 3, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do) values (4, 104, 4, '1990-01-01', '1999-12-31')",
        "insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do) values (5, 105, 0, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do) values (6, 108, 5, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_skwz (id, id_akt, id_spec, id_kier, id_wykszt, id_zakr, data_od, data_do)"
        " values (11, 101, 1, 1, 1, 1, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_skwz (id, id_akt, id_spec, id_kier, id_wykszt, id_zakr, data_od, data_do)"
        " values (12, 101, 0, 2, 2, 2, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_skwz (id, id_akt, id_spec, id_kier, id_wykszt, id_zakr, data_od, data_do)"
        " values (13, 102, 2, 3, 3, 2, '2010-01-01', '2099-12-31')",
        "insert into dt_rub_akty_skwz (id, id_akt, id_spec, id_kier, id_wykszt, id_zakr, data_od, data_do)"
        " values (14, 104, 4, 4, 4, 1, '1990-01-01', '1999-12-31')",
        "insert into dt_rub_akty_skwz (id, id_akt, id_spec, id_kier, id_wykszt, id_zakr, data_od, data_do)"
        " values (15, 105, 0, 0, 0, 0, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_spec_spja (id, id_akt, id_spec, id_spja, data_od, data_do) values (21, 101, 1, 1, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_kara (id, id_akt, id_kara_rodzaj, data_od, data_do) values (31, 106, 1, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_kara (id, id_akt, id_kara_rodzaj, data_od, data_do) values (32, 107, 0, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_akty_kara (id, id_akt, id_kara_rodzaj, data_od, data_do) values (33, 109, 2, '2000-01-01', '2099-12-31')",
        "insert into dt_rub_kara_rodzaj (id, rodzaj) values (0, 'dowolny')",
        "update dt_rub_upr_spec_daty set data_do = '2010-12-31' where id_spec = 9",
    };
    for (const char* sql : rows)
        db.exec(QString::fromUtf8(sql));
}

} // namespace rubtest
