// The server store against a real PostgreSQL server (the address in TOLMARE_PG_URI, else
// libpq's PG* variables, as pg_virtualenv sets them).
#include "core/TableDefs.h"
#include "core/engine/KeyOrder.h"
#include "core/pgstore/Money.h"
#include "core/pgstore/PgConnection.h"
#include "core/pgstore/ServerLog.h"
#include "core/pgstore/ServerSchema.h"
#include "core/pgstore/Transaction.h"
#include "core/store/MainTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

using namespace pg;

namespace {

std::string serverUri()
{
    return qEnvironmentVariable("TOLMARE_PG_URI", "postgresql://").toStdString();
}

std::vector<SchemaOutcome> check(Connection& c,
                                 const std::vector<store::TableSpec>& t = tables::all())
{
    return checkSchema(c, t, store::mainTables());
}

QStringList lines(const Result& r)
{
    QStringList out;
    for (int i = 0; i < r.rows(); ++i) {
        QStringList cols;
        for (int j = 0; j < r.columns(); ++j) cols << QString::fromStdString(r.text(i, j));
        out << cols.join('|');
    }
    return out;
}

// The error `work` throws (of kind Other, "no error", when it throws none).
PgError failure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const PgError& e) {
        return e;
    }
    return PgError(ErrorKind::Other, "no error");
}

// The ids a key order's condition lets through on the server, in its order: "?" numbered, the
// values as text.
QStringList serverIds(Connection& c, const db::KeyOrder& k, const db::Sql& where, bool ascending)
{
    const std::string text = where.numbered().toStdString();
    Params params;
    for (const QVariant& v : where.params)
        params.push_back(v.isNull() ? Param() : Param(v.toString().toStdString()));
    return lines(c.exec("SELECT \"ASS_ID\" FROM tolmare.\"ASSOCIADOS\""
                            + (text.empty() ? "" : " WHERE " + text)
                            + k.orderBy(ascending).toStdString(),
                        params));
}

// The same on a table file.
QStringList fileIds(sqlite3* db, const db::KeyOrder& k, const db::Sql& where, bool ascending)
{
    const QString sql = "SELECT ASS_ID FROM ASSOCIADOS"
                        + (where.text.isEmpty() ? QString() : " WHERE " + where.text)
                        + k.orderBy(ascending);
    db::StmtGuard st(db::prepare(db, sql));
    db::bindAll(st.get(), where.params);
    QStringList out;
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        out << QString::number(sqlite3_column_int64(st.get(), 0));
    return out;
}

const char* const kParametros = "tolmare.\"PARAMETROS\"";

}  // namespace

class TstPgStore : public QObject {
    Q_OBJECT
    std::unique_ptr<Connection> c_;

    std::string remessa()
    {
        return c_->exec(std::string("SELECT \"EMP_NR_REM_PREVI\" FROM ") + kParametros).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        try {
            c_ = std::make_unique<Connection>(serverUri());
        } catch (const PgError& e) {
            QFAIL(qPrintable(QString("no PostgreSQL server (%1): the tests labelled pg run under "
                                     "pg_virtualenv, as scripts/test.sh does")
                                 .arg(e.what())));
        }
    }
    void init() { c_->exec("DROP SCHEMA IF EXISTS tolmare CASCADE"); }

    void schemaCreatedOnceThenUnchanged()
    {
        for (const SchemaOutcome& o : check(*c_))
            QCOMPARE(int(o.action), int(SchemaAction::Created));
        const char* relations =
            "SELECT oid::text || ' ' || relname FROM pg_class WHERE "
            "relnamespace = 'tolmare'::regnamespace ORDER BY relname";
        const QStringList before = lines(c_->exec(relations));
        QVERIFY(before.size() > 8);
        for (const SchemaOutcome& o : check(*c_))
            QVERIFY2(o.action == SchemaAction::Unchanged, o.table.c_str());
        QCOMPARE(lines(c_->exec(relations)), before);
        // The log only grows, on the server too.
        c_->exec(
            "INSERT INTO tolmare.\"HISTORICO\" (\"QUANDO\", \"USUARIO\", \"OPERACAO\", "
            "\"DETALHE\") VALUES ('2026-01-01T10:00:00', 1, 'Teste', 'x')");
        const PgError e =
            failure([&] { c_->exec("UPDATE tolmare.\"HISTORICO\" SET \"USUARIO\" = 2"); });
        QCOMPARE(int(e.kind()), int(ErrorKind::Constraint));
        QCOMPARE(std::string(e.what()), store::mainTables()[0].refuseUpdate);
    }

    void restructureKeepsRowsAndNumbers()
    {
        std::vector<store::TableSpec> older = tables::all();
        store::TableSpec& ass = older[0];
        QCOMPARE(ass.fileName, std::string("ASSOCIADOS.DB"));
        ass.fields.pop_back();     // no ASS_MATRICULA yet
        ass.fields[1].width = 30;  // ASS_NOME narrower
        check(*c_, older);
        for (const char* nome : {"Ana", "Álvaro", "Bia"})
            c_->exec(
                "INSERT INTO tolmare.\"ASSOCIADOS\" (\"ASS_NOME\", \"ASS_DTA_CAD\") "
                "VALUES ($1, '2024-05-01')",
                {nome});
        c_->exec("DELETE FROM tolmare.\"ASSOCIADOS\" WHERE \"ASS_ID\" = 3");
        for (const SchemaOutcome& o : check(*c_)) {
            const bool changed = o.table == "ASSOCIADOS";
            QCOMPARE(int(o.action),
                     int(changed ? SchemaAction::Modified : SchemaAction::Unchanged));
            QCOMPARE(o.copied, changed ? 2LL : 0LL);
            QCOMPARE(o.lost, 0LL);
        }
        QCOMPARE(
            lines(c_->exec("SELECT \"ASS_ID\", \"ASS_NOME\", \"intl_ASS_NOME\", \"ASS_DTA_CAD\" "
                           "FROM tolmare.\"ASSOCIADOS\" ORDER BY 1")),
            QStringList({"1|Ana|ana|2024-05-01", "2|Álvaro|alvaro|2024-05-01"}));
        // The number of the removed row is not given again.
        QCOMPARE(c_->exec("INSERT INTO tolmare.\"ASSOCIADOS\" (\"ASS_NOME\", \"ASS_MATRICULA\") "
                          "VALUES ('Caio', '77') RETURNING \"ASS_ID\"")
                     .text(0, 0),
                 std::string("4"));
        for (const SchemaOutcome& o : check(*c_))
            QVERIFY2(o.action == SchemaAction::Unchanged, o.table.c_str());
    }

    void moneyRoundTripsExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");  // empty: refused
        const char* const rows[][2] = {{"0.0001", "0.0001"},
                                       {"12.5", "12.5000"},
                                       {"-0.01", "-0.0100"},
                                       {"922337203685477.5807", "922337203685477.5807"},
                                       {"1234.56789", ""},
                                       {"1,50", ""},
                                       {"1e3", ""},
                                       {"5.", ""},
                                       {"999999999999999.9999", ""},
                                       {"", ""}};
        for (const auto& r : rows) QTest::addRow("%s", *r[0] ? r[0] : "empty") << r[0] << r[1];
    }
    void moneyRoundTripsExactly()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const std::optional<Money> m = Money::fromText(text.toStdString());
        QCOMPARE(m.has_value(), !stored.isEmpty());
        if (!m) return;
        checkSchema(*c_, {*tables::find("DEBITO.DB")}, {});
        const Result r = c_->exec(
            "INSERT INTO tolmare.\"DEBITO\" (\"DEB_VALOR\", \"DEB_DTA_CAD\", "
            "\"DEB_USR_ID\") VALUES ($1, '2026-01-02', 1) "
            "RETURNING \"DEB_VALOR\", \"DEB_DTA_CAD\"",
            {m->text()});
        QCOMPARE(QString::fromStdString(r.text(0, 0)), stored);
        QCOMPARE(Money::fromText(r.text(0, 0)), m);
        QCOMPARE(r.text(0, 1), std::string("2026-01-02"));
    }

    void sortKeyOrderIsTheFileStoreOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("accents and case") << QStringList{
            "José",      "JOSE",      "jose",  "Jose",  "João",   "Joao",  "JOÃO",   "Ângela",
            "angela",    "ANGELA",    "Érica", "Erica", "Ávila",  "avila", "Çarina", "Carina",
            "Conceição", "Conceicao", "Zé",    "Zeca",  "Úrsula", "Ursula"};
        QTest::newRow("prefixes, spaces and signs") << QStringList{
            "Maria",      "Maria da Glória", "Maria das Dores", "Maria Dá", "Maria-José",
            "Maria José", "Mariá",           "MARIA",           "Mário",    "Mario",
            "Márcia",     "O'Neil",          "Oneida",          "Œdipo",    "Ødegaard",
            "Ñandu",      "Nando",           "Şükrü",           "Ñ",        "N"};
    }
    // The engine's key conditions in the server's dialect let the same rows through, in the
    // same order, as in the file store's: bounds of a nearest-key search (empty values, ties
    // of case and accents, a field after the first) and the walks on either side of each row.
    void keyOrderOnServerIsTheFileStoreOrder()
    {
        const store::TableSpec& spec = *tables::find("ASSOCIADOS.DB");
        checkSchema(*c_, {spec}, {});
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(dir.filePath("a.db")).constData(), &db), SQLITE_OK);
        const auto closeDb = qScopeGuard([&] { sqlite3_close(db); });
        store::registerCollation(db);
        for (const std::string& sql : store::createStatements(spec, "main"))
            QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        const QList<QPair<QVariant, QVariant>> rows{
            {"JOSÉ", "1"},  {"José", "01"},     {"jose", "1"},         {"JOSE", QVariant()},
            {"Ana", "1"},   {"ÁNA", "2"},       {"bia", "1"},          {"Zé", "10"},
            {"ZE", "1-0"},  {"Ñandu", "A1"},    {"nandu", QVariant()}, {"O'Brien", "1"},
            {"jose", "01"}, {"Bia", QVariant()}};
        for (int i = 0; i < rows.size(); ++i) {
            const QString id = QString::number(i + 1);
            const auto [name, account] = rows[i];
            c_->exec(
                "INSERT INTO tolmare.\"ASSOCIADOS\" (\"ASS_ID\", \"ASS_NOME\", "
                "\"ASS_CONTA_CORRENTE\") OVERRIDING SYSTEM VALUE VALUES ($1, $2, $3)",
                {id.toStdString(), name.isNull() ? Param() : Param(name.toString().toStdString()),
                 account.isNull() ? Param() : Param(account.toString().toStdString())});
            db::StmtGuard st(db::prepare(db,
                                         "INSERT INTO ASSOCIADOS (ASS_ID, ASS_NOME, "
                                         "ASS_CONTA_CORRENTE) VALUES (?, ?, ?)"));
            db::bindAll(st.get(), {id.toLongLong(), name, account});
            QCOMPARE(sqlite3_step(st.get()), SQLITE_DONE);
        }
        const QList<QVariantList> searches{{"jose"},      {"JOSÉ"}, {"ana"},      {QVariant()},
                                           {"z"},         {"1"},    {"1", "ana"}, {QVariant(), "x"},
                                           {"01", "JOSE"}};
        for (const store::IndexSpec& idx : spec.indexes) {
            const db::KeyOrder file = db::KeyOrder::of(spec, &idx),
                               server = db::KeyOrder::of(spec, &idx, db::Dialect::Server);
            const QString what = QString::fromStdString(idx.name);
            const QStringList all = fileIds(db, file, {}, true);
            QCOMPARE(serverIds(*c_, server, {}, true), all);
            QCOMPARE(serverIds(*c_, server, {}, false), fileIds(db, file, {}, false));
            const bool alpha = file.types[0] == store::FieldType::Alpha;
            for (const QVariantList& values : alpha ? searches : QList<QVariantList>{}) {
                if (values.size() > file.cols.size() - 1) continue;
                for (const bool atLeast : {true, false}) {
                    QCOMPARE(serverIds(*c_, server, server.bound(values, atLeast), atLeast),
                             fileIds(db, file, file.bound(values, atLeast), atLeast));
                }
                QCOMPARE(serverIds(*c_, server, server.range(values, values), true),
                         fileIds(db, file, file.range(values, values), true));
            }
            // From each row, the rows after and before it, arm by arm.
            for (int i = 0; i < rows.size(); ++i) {
                const QVariant name = rows[i].first, account = rows[i].second;
                QVector<QVariant> row(int(spec.fields.size()));
                row[0] = i + 1;
                row[1] = name;
                row[4] = account;
                for (const bool forward : {true, false}) {
                    QStringList onServer, onFile;
                    const QVector<db::Sql> s = server.armsFrom(server.keyOf(row, i + 1), forward),
                                           f = file.armsFrom(file.keyOf(row, i + 1), forward);
                    for (const db::Sql& arm : s) onServer += serverIds(*c_, server, arm, forward);
                    for (const db::Sql& arm : f) onFile += fileIds(db, file, arm, forward);
                    QVERIFY2(onServer == onFile, qPrintable(what + ": " + onServer.join(',') + " / "
                                                            + onFile.join(',')));
                }
            }
        }
    }

    void sortKeyOrderIsTheFileStoreOrder()
    {
        QFETCH(QStringList, names);
        const store::TableSpec grupo = *tables::find("GRUPO.DB");
        checkSchema(*c_, {grupo}, {});
        for (const QString& n : names)
            c_->execPrepared("grupo",
                             "INSERT INTO tolmare.\"GRUPO\" (\"GRP_DESCRICAO\") VALUES ($1)",
                             {n.toStdString()});
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            const QByteArray x = a.toUtf8(), y = b.toUtf8();
            return store::intlCompare(x.constData(), int(x.size()), y.constData(), int(y.size()))
                   < 0;
        });
        QCOMPARE(lines(c_->exec("SELECT \"GRP_DESCRICAO\" FROM tolmare.\"GRUPO\" ORDER BY "
                                + orderBy(grupo, grupo.indexes[1]))),
                 expected);
    }

    void connectionFailuresAreNamed()
    {
        PgError e = failure([] { Connection("postgresql://127.0.0.1:1/x?connect_timeout=5"); });
        QCOMPARE(int(e.kind()), int(ErrorKind::Unreachable));
        QVERIFY2(QString(e.what()).startsWith("Não foi possível conectar ao servidor de dados"),
                 e.what());
        e = failure([] { Connection("postgresql://eu:segredo@127.0.0.1/x"); });
        QCOMPARE(int(e.kind()), int(ErrorKind::Invalid));
        QVERIFY2(QString(e.what()).contains("PGPASSFILE"), e.what());

        // A wrong password in the password file, then the right one.
        c_->exec("DROP ROLE IF EXISTS tolmare_teste");
        c_->exec("CREATE ROLE tolmare_teste LOGIN PASSWORD 'certa'");
        QTemporaryDir dir;
        const QString passfile = dir.filePath("pgpass");
        auto writePassword = [&](const char* password) {
            QFile f(passfile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.write(QByteArray("*:*:*:tolmare_teste:") + password + "\n") > 0);
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        };
        const QByteArray envPassword = qgetenv("PGPASSWORD");
        qunsetenv("PGPASSWORD");
        const std::string uri =
            "postgresql://?user=tolmare_teste&passfile=" + passfile.toStdString();
        writePassword("errada");
        e = failure([&] { Connection c(uri); });
        writePassword("certa");
        const PgError right = failure([&] { Connection c(uri); });
        // Let in, but without the right to what it reads: told what to ask for.
        const PgError denied = failure([&] { Connection(uri).exec("SELECT * FROM pg_authid"); });
        qputenv("PGPASSWORD", envPassword);
        QCOMPARE(int(denied.kind()), int(ErrorKind::Authentication));
        QVERIFY2(QString(denied.what()).contains("O usuário tolmare_teste não tem permissão"),
                 denied.what());
        QCOMPARE(int(e.kind()), int(ErrorKind::Authentication));
        QVERIFY2(QString(e.what()).contains("recusou a senha do usuário tolmare_teste"), e.what());
        QVERIFY2(right.kind() == ErrorKind::Other && std::string(right.what()) == "no error",
                 right.what());

        // A connection cut by the server while idle is opened again for the next work; cut
        // during a work, it is said so, and the next statement connects again.
        Connection victim(serverUri());
        const std::string cut = "SELECT pg_terminate_backend($1::int, 5000)";
        c_->exec(cut, {std::to_string(victim.backendPid())});
        inTransaction(victim, [&] { victim.exec("SELECT 1"); });
        e = failure([&] {
            inTransaction(victim, [&] {
                c_->exec(cut, {std::to_string(victim.backendPid())});
                victim.exec("SELECT 1");
            });
        });
        QCOMPARE(int(e.kind()), int(ErrorKind::ConnectionLost));
        QVERIFY2(QString(e.what()).contains("A operação não foi gravada"), e.what());
        QCOMPARE(victim.exec("SELECT 1").text(0, 0), std::string("1"));
    }

    void importedReturnCountsOnce()
    {
        checkSchema(*c_, {}, {store::mainTable("RETORNOS_IMPORTADOS")});
        const std::string insert =
            "INSERT INTO tolmare.\"RETORNOS_IMPORTADOS\" (\"IMPRESSAO\", \"ARQUIVO\", \"MES\", "
            "\"ANO\", \"DATA\", \"LINHAS\", \"REGISTRADO\") VALUES ('f', 'r.txt', 1, 2026, "
            "'2026-01-10', 3, $1)";
        c_->exec(insert, {"2026-01-10T12:00:00"});
        const PgError twice = failure([&] { c_->exec(insert, {"2026-01-11T12:00:00"}); });
        QCOMPARE(int(twice.kind()), int(ErrorKind::Constraint));
        QVERIFY2(QString(twice.what()).startsWith("Já existe um registro com a mesma chave"),
                 twice.what());
        // A restore took the import back: the same file is imported again.
        QCOMPARE(undoImportsAfter(*c_, "2026-01-10T00:00:00", "2026-01-09", "restaurada"), 1LL);
        c_->exec(insert, {"2026-01-11T12:00:00"});
        QCOMPARE(lines(c_->exec("SELECT \"REGISTRADO\", \"DESFEITO\" IS NULL FROM "
                                "tolmare.\"RETORNOS_IMPORTADOS\" ORDER BY 1")),
                 QStringList({"2026-01-10T12:00:00|f", "2026-01-11T12:00:00|t"}));
    }

    void conflictsRetriedAndLocksBounded()
    {
        checkSchema(*c_, {*tables::find("PARAMETROS.DB")}, {});
        c_->exec(std::string("INSERT INTO ") + kParametros
                 + " (\"EMP_NOME\", \"EMP_NR_REM_PREVI\") VALUES ('A', 1)");
        Connection other(serverUri(), Options{300, 10});
        const std::string bump = std::string("UPDATE ") + kParametros
                                 + " SET \"EMP_NR_REM_PREVI\" = \"EMP_NR_REM_PREVI\" + 1";
        // Another computer advances the number between this one's read and its write.
        int attempts = 0;
        auto work = [&](int crossed) {
            return [&, crossed] {
                ++attempts;
                const std::string n = remessa();
                if (attempts <= crossed) other.exec(bump);
                c_->exec(std::string("UPDATE ") + kParametros + " SET \"EMP_NR_REM_PREVI\" = $1",
                         {std::to_string(std::stoi(n) + 1)});
            };
        };
        inTransaction(*c_, work(1), Isolation::RepeatableRead);
        QCOMPARE(attempts, 2);
        QCOMPARE(remessa(), std::string("3"));
        attempts = 0;
        const PgError e = failure([&] { inTransaction(*c_, work(99), Isolation::RepeatableRead); });
        QCOMPARE(int(e.kind()), int(ErrorKind::Conflict));
        QCOMPARE(attempts, kConflictAttempts);
        QCOMPARE(remessa(), std::to_string(3 + kConflictAttempts));

        // A row held by another computer: a bounded wait, then said so; nothing changed.
        c_->exec("BEGIN");
        c_->exec(std::string("SELECT 1 FROM ") + kParametros + " FOR UPDATE");
        const PgError busy = failure([&] { inTransaction(other, [&] { other.exec(bump); }); });
        c_->exec("ROLLBACK");
        QCOMPARE(int(busy.kind()), int(ErrorKind::Busy));
        QVERIFY2(QString(busy.what()).startsWith("Os dados estão em uso em outro computador"),
                 busy.what());
        QCOMPARE(remessa(), std::to_string(3 + kConflictAttempts));
    }
};

QTEST_GUILESS_MAIN(TstPgStore)
#include "tst_pgstore.moc"
