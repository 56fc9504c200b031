#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <array>
#include <optional>
#include <vector>

class PackedLead;
class ResultModel;

// The rows of the result list that the filter bar lets through, in the list's own order (the
// result model sorts; this model only leaves rows out). A row passes when every condition set
// holds: the text (ignoring letter case) is part of one of its shown values, and it has an
// e-mail, a phone, a web site or no web site as the toggles ask. It keeps its answers in the
// rows' marks: one filter to a result model.
class ResultFilterModel final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum class Website { Any, With, Without };

    explicit ResultFilterModel(ResultModel &results, QObject *parent = nullptr);

    void setText(const QString &text);
    void setWithEmail(bool on);
    void setWithPhone(bool on);
    void setWebsite(Website website);

    QString text() const { return m_text; }
    bool withEmail() const { return m_withEmail; }
    bool withPhone() const { return m_withPhone; }
    Website website() const { return m_website; }
    // Whether any condition is set, so that some rows may be left out.
    bool isFiltering() const;

    // "N items listed" without a filter, "N of M items shown" with one.
    QString countText() const;

    // The result-model row of a row of this model, and the other way (-1: not shown).
    int sourceRow(int row) const { return mapToSource(index(row, 0)).row(); }

    // How many rows each thread that asks them at a change of the conditions takes at least
    // (tests).
    void setRowsPerWorker(size_t rows) { m_rowsPerWorker = rows; }

signals:
    void filterChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // narrower: no row left out before can pass now, so only the rows shown are asked again.
    void conditionsChanged(bool narrower);
    // Asks every row under the conditions set, its answer kept in m_answers; whether any row
    // comes or goes against the answers of generation before, if given.
    bool askEveryRow(std::optional<quint8> before = std::nullopt);
    bool textMatches(const PackedLead &lead) const;
    // Whether a row passes the conditions set, its mark kept: by its row, or the k-th of
    // m_leads (the rows ahead up to end are fetched meanwhile).
    bool passes(int row) const;
    bool passesAt(size_t k, size_t end) const;
    bool passes(const PackedLead &lead) const;
    void fetchAhead(const PackedLead &far, const PackedLead &near) const;
    // Whether a row's mark gives its answer under the conditions set.
    bool isAnswered(quint8 mark) const;
    bool accepts(const PackedLead &lead) const;

    ResultModel &m_results;
    QString m_text;
    // The text folded as it is compared, what every Latin-1 character folds to, and the
    // Latin-1 characters that fold to the text's first.
    QString m_folded;
    std::array<char16_t, 256> m_latin1Folded {};
    std::vector<unsigned char> m_latin1Firsts;
    bool m_withEmail = false;
    bool m_withPhone = false;
    Website m_website = Website::Any;
    // What each row gave is kept in its lead's mark, (generation << 1) | passed: the list sorts
    // and takes in rows in bursts, and every burst makes the proxy ask about every row again.
    // Each change of the conditions starts a generation; a row that did not pass in a
    // generation from m_rejectedFloor on cannot pass now (the conditions only narrowed since).
    quint8 m_generation = 1;
    quint8 m_rejectedFloor = 1;
    // Whether the rows the proxy shows were filtered by the conditions before the last change.
    bool m_wasFiltering = false;
    // While the conditions change: the rows' leads in the list's order, and their answers,
    // which the proxy reads while m_answersValid.
    std::vector<const PackedLead *> m_leads;
    std::vector<unsigned char> m_answers;
    bool m_answersValid = false;
    static constexpr size_t kMaxWorkers = 4;
    size_t m_rowsPerWorker = 16384;
};
