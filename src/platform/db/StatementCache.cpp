/*
 * Keeps the prepared statements of one server session in order of last use, and tells from a
 * statement's first word how it has to be treated. A hit in find() moves to the front, add() puts
 * new entries there, and eviction takes them from the back. The hash holds iterators into the
 * list, so the two must always change together. Nothing is sent to the server here: names it may
 * still hold gather until takeGivenUp() hands them over. follow() has to learn of a new backend
 * before lookups, as that backend knows none of the old names.
 */
#include "platform/db/StatementCache.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace karvo::db {

// The random part makes it unlikely that two caches give out the same name.
StatementCache::StatementCache()
    : m_prefix(QByteArrayLiteral("karvo_ps_") + QByteArray::number(QRandomGenerator::global()->generate(), 16) +
               QByteArrayLiteral("_"))
{
}

void StatementCache::setCapacity(int statements)
{
    // A negative capacity counts as 0, which evicts everything.
    m_capacity = std::max(0, statements);
    evictBeyond(m_capacity);
}

void StatementCache::follow(int backendPid)
{
    if (backendPid != m_backendPid) {
        // Prepared statements end with their session, so the old names are forgotten rather than
        // given up for deallocation.
        clear();
        m_backendPid = backendPid;
    }
}

PreparedStatement *StatementCache::find(const QByteArray &key)
{
    const auto it = m_byKey.constFind(key);
    if (it == m_byKey.cend())
        return nullptr;
    // Splicing relinks the node without copying it, so the iterators in the hash stay valid.
    if (*it != m_entries.begin())
        m_entries.splice(m_entries.begin(), m_entries, *it);
    return &m_entries.front();
}

QByteArray StatementCache::nextName()
{
    // clear() leaves the counter alone, so earlier names are not handed out again.
    return m_prefix + QByteArray::number(++m_counter);
}

PreparedStatement &StatementCache::add(const QByteArray &key, const QByteArray &name)
{
    // An older entry under the same key is given up first, or its name would stay on the server
    // unrecorded.
    forget(key, true);
    m_entries.push_front(PreparedStatement{key, name, false});
    m_byKey.insert(key, m_entries.begin());
    evictBeyond(m_capacity);
    return m_entries.front();
}

void StatementCache::forget(const QByteArray &key, bool stillOnServer)
{
    const auto it = m_byKey.find(key);
    if (it == m_byKey.end())
        return;
    // The name is taken before the entry goes; pass false when the server no longer has the
    // statement.
    if (stillOnServer)
        m_givenUp << (*it)->name;
    m_entries.erase(*it);
    m_byKey.erase(it);
}

void StatementCache::clear()
{
    m_entries.clear();
    m_byKey.clear();
    m_givenUp.clear();
}

QList<QByteArray> StatementCache::takeGivenUp()
{
    return std::exchange(m_givenUp, {});
}

void StatementCache::evictBeyond(int capacity)
{
    while (int(m_entries.size()) > capacity) {
        m_givenUp << m_entries.back().name;
        // The key lives in the entry, so the hash is cleaned before the entry is removed.
        m_byKey.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

namespace {

// The statement's first word in lower case, past blanks, comments and opening parentheses.
std::string leadingWord(const QByteArray &sql)
{
    const char *p = sql.constData();
    const char *end = p + sql.size();
    while (p < end) {
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == '(') {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            const char *close = std::search(p + 2, end, "*/", "*/" + 2);
            p = close == end ? end : close + 2;
        } else {
            break;
        }
    }
    std::string word;
    while (p < end && std::isalpha(static_cast<unsigned char>(*p)))
        word += char(std::tolower(static_cast<unsigned char>(*p++)));
    return word;
}

template <size_t N>
bool isOneOf(const std::string &word, const std::string_view (&words)[N])
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

constexpr std::string_view kPreparable[] = {"select", "with", "values", "table", "insert", "update", "delete", "merge"};
constexpr std::string_view kDropsPrepared[] = {"discard", "deallocate"};
// PREPARE is here for PREPARE TRANSACTION; a PREPARE of a statement is not transactional anyway.
constexpr std::string_view kControlsTransaction[] = {"begin", "start",     "commit",  "end",    "rollback",
                                                     "abort", "savepoint", "release", "prepare"};

} // namespace

// Only the first word counts, so an empty statement or an unlisted word is none of the three
// kinds.
StatementKind statementKindOf(const QByteArray &sql)
{
    const std::string word = leadingWord(sql);
    return {isOneOf(word, kPreparable), isOneOf(word, kDropsPrepared), isOneOf(word, kControlsTransaction)};
}

bool isPreparable(const QByteArray &sql)
{
    return statementKindOf(sql).preparable;
}

bool dropsPreparedStatements(const QByteArray &sql)
{
    return statementKindOf(sql).dropsPrepared;
}

} // namespace karvo::db
