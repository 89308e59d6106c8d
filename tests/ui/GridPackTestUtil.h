/*
 * Shared fixture and helper for the dialog tests. SetUp builds a five-row Clientes table with the
 * Portuguese texts switched on, opens it and links a data source, and tests then move the table
 * and read codes back. ShownTexts gathers every visible string of a window so text expectations do
 * not depend on widget layout.
 */
#pragma once
// A small client table in a temporary folder for the locate and filter
// dialog tests, with the program's Portuguese texts in force.
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/Intl.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <ostream>

// Lets googletest print QString values in failure output as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace gridpacktest {

class ClientTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops SetUp when no temporary folder could be made, since every later step writes into
        // it.
        ASSERT_TRUE(dir.isValid());
        intl.Texts = ui::PortugueseTexts();
        // Tests may switch this off later to check the pack's own language.
        intl.SetConnected(true);
        database.SetDirectory(dir.path());
        database.SetPassword(QStringLiteral("SENHA"));
        table.SetDatabase(&database);
        table.SetTableName(QStringLiteral("Clientes"));
        auto &f = table.FieldDefs();
        f.Add(QStringLiteral("Codigo"), db::ftInteger, 0, true);
        f.Add(QStringLiteral("Nome"), db::ftString, 40);
        f.Add(QStringLiteral("Cidade"), db::ftString, 30);
        f.Add(QStringLiteral("Data"), db::ftDate);
        f.Add(QStringLiteral("Valor"), db::ftCurrency);
        // Primary index on Codigo under an empty index name.
        table.IndexDefs().Add(QString(), QStringLiteral("Codigo"), db::ixPrimary);
        table.CreateTable();
        table.Open();
        // The rows are chosen for the search cases: mixed case ("ANA MARIA" against "ana paula"),
        // accents and an apostrophe, a row with empty Cidade and Data, and two rows sharing both
        // Valor "10" and city "SÃO PAULO".
        add(1, QStringLiteral("ANA MARIA"), QStringLiteral("SÃO PAULO"), QDate(2024, 1, 5), "10");
        add(2, QStringLiteral("JOÃO D'ÁVILA"), QStringLiteral("Campinas"), QDate(2024, 2, 10),
            "12,34");
        add(3, QStringLiteral("MARIANA"), QStringLiteral("SANTOS"), QDate(2024, 3, 15), "0,5");
        add(4, QStringLiteral("ana paula"), QString(), QDate(), "99,99");
        add(5, QStringLiteral("BRUNO"), QStringLiteral("SÃO PAULO"), QDate(2024, 1, 31), "10");
        // Placed on the first row before the source is linked, so every test starts at code 1.
        table.First();
        source.SetDataSet(&table);
    }

    void add(int codigo, const QString &nome, const QString &cidade, QDate data, const char *valor)
    {
        table.Append();
        table.FieldByName(QStringLiteral("Codigo"))->SetAsInteger(codigo);
        table.FieldByName(QStringLiteral("Nome"))->SetAsString(nome);
        table.FieldByName(QStringLiteral("Cidade"))->SetAsString(cidade);
        // An invalid date leaves Data unset, so row 4 keeps it empty.
        if (data.isValid())
            table.FieldByName(QStringLiteral("Data"))->SetAsDate(data);
        // Valor is set as text so the field parses Portuguese decimal commas, e.g. "12,34" and
        // "0,5".
        table.FieldByName(QStringLiteral("Valor"))->SetAsString(QString::fromLatin1(valor));
        table.Post();
    }

    int current() { return table.FieldByName(QStringLiteral("Codigo"))->AsInteger(); }

    // Codes of the rows the table presents, in order (the current row is
    // kept).
    QList<int> codes()
    {
        QList<int> out;
        // The position is saved before the walk and restored only if the bookmark is still valid;
        // otherwise the table stays past the last row.
        const db::TBookmark b = table.GetBookmark();
        table.First();
        while (!table.Eof()) {
            out << current();
            table.Next();
        }
        if (table.BookmarkValid(b))
            table.GotoBookmark(b);
        return out;
    }

    QTemporaryDir dir;
    ui::TwwIntl intl;
    db::TDatabase database;
    db::TTable table;
    ui::TDataSource source;
};

// Every text a window shows: captions, labels, group titles, hints and
// column titles.
inline QSet<QString> ShownTexts(QWidget *window)
{
    // Starts with the window title, and the window is added to its own children so its tooltip is
    // collected too.
    QSet<QString> out {window->windowTitle()};
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets << window;
    for (QWidget *w : widgets) {
        if (!w->toolTip().isEmpty())
            out << w->toolTip();
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            out << b->text();
        if (auto *g = qobject_cast<QGroupBox *>(w))
            out << g->title();
        // Column titles come from the header item, one per column.
        if (auto *t = qobject_cast<QTreeWidget *>(w))
            for (int c = 0; c < t->columnCount(); ++c)
                out << t->headerItem()->text(c);
    }
    return out;
}

} // namespace gridpacktest
