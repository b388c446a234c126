#pragma once

// Internal: the values a query keeps of its own for one row (changed here, or taken as the row's
// original), held behind one pointer. Most rows of an open query have none, so a row costs a
// pointer for them rather than an empty vector's three.

#include <QVariant>

#include <memory>
#include <vector>

namespace karvo::db {

class RowValues
{
public:
    RowValues() = default;
    RowValues(std::vector<QVariant> values) { *this = std::move(values); }
    RowValues(const RowValues &other) { *this = other; }
    RowValues(RowValues &&) noexcept = default;
    RowValues &operator=(RowValues &&) noexcept = default;
    RowValues &operator=(const RowValues &other)
    {
        if (this != &other)
            m_values = other.empty() ? nullptr : std::make_unique<std::vector<QVariant>>(*other.m_values);
        return *this;
    }
    RowValues &operator=(std::vector<QVariant> values)
    {
        m_values = values.empty() ? nullptr : std::make_unique<std::vector<QVariant>>(std::move(values));
        return *this;
    }

    bool empty() const { return !m_values; }
    QVariant &operator[](size_t column) { return (*m_values)[column]; }
    const QVariant &operator[](size_t column) const { return (*m_values)[column]; }
    void clear() { m_values.reset(); }
    std::vector<QVariant> toVector() const { return m_values ? *m_values : std::vector<QVariant>{}; }

private:
    std::unique_ptr<std::vector<QVariant>> m_values; // null or not empty
};

} // namespace karvo::db
