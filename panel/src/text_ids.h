// Text tables: each window and each job keeps the ids of the texts it shows
// in one struct whose members are all ints (or arrays of ints), and takes its
// ids from there. TextIds lists every id of such a table, so the tables are
// also the list of what rc.ini has to hold.
#pragma once

#include <array>
#include <bit>
#include <type_traits>
#include <vector>

namespace velto {

template <class Table>
constexpr auto TextIds(const Table& table) {
    static_assert(std::is_trivially_copyable_v<Table> && std::is_standard_layout_v<Table>);
    static_assert(sizeof(Table) % sizeof(int) == 0 && alignof(Table) == alignof(int),
                  "a text table holds ints only");
    return std::bit_cast<std::array<int, sizeof(Table) / sizeof(int)>>(table);
}

// Evaluated at compile time, so a member that is not an int does not build.
template <const auto& Table>
void AppendTextIds(std::vector<int>& ids) {
    constexpr auto tableIds = TextIds(Table);
    ids.insert(ids.end(), tableIds.begin(), tableIds.end());
}

}  // namespace velto
