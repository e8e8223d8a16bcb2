/*
 * Builds small archetypes and columns by hand and checks how rows behave as they are put, taken,
 * moved, reordered and hashed. The helpers at the top give the archetype tests a two-column table
 * filled from one integer per row, so a value read back from either column tells which row it came
 * from. Column tests skip the archetype and call TypedColumn directly, covering plain, owning and
 * marker component types. The death tests at the end pin the texts with which broken preconditions
 * stop the program.
 */
#include "engine/ecs/archetype.hpp"

#include <gtest/gtest.h>

#include "engine/ecs/components_fixture_test.hpp"

namespace engine_ecs {
namespace {

using namespace engine_ecs::testing;
using engine_core::ChecksumHasher;

// Ids 2 (Pos) and 5 (Hp).
Archetype pos_hp() {
    // Columns are matched to ids by position, so Pos must be pushed first to sit in slot 0 under
    // id 2, with Hp in slot 1 under id 5.
    std::vector<std::unique_ptr<Column>> cols;
    cols.push_back(std::make_unique<TypedColumn<Pos>>());
    cols.push_back(std::make_unique<TypedColumn<Hp>>());
    // The mask sets one bit per id: 4 + 32 = 36, the number debug_text prints below. It must
    // describe the same ids as the list, or the constructor stops the program.
    return Archetype(ComponentMask{(1u << 2) | (1u << 5)}, {ComponentId{2}, ComponentId{5}}, std::move(cols));
}

// Stores v in both components, so a test can check that the two columns stay in step. The values
// are added in ascending id order because put_row refuses any other order.
void put(Archetype& a, EntityId id, int v) {
    ValueList values;
    values.emplace_back(ComponentId{2}, BoxedValue::make(Pos{float(v), 0}));
    values.emplace_back(ComponentId{5}, BoxedValue::make(Hp{v}));
    a.put_row(id, std::move(values));
}

// Reads only the index of each entity, so comparisons show row order and ignore generations.
std::vector<std::uint32_t> indices(const Archetype& a) {
    std::vector<std::uint32_t> out;
    for (EntityId e : a.entities()) out.push_back(e.index);
    return out;
}

// Entities arrive as 5, 9, 1, 7, which exercises an append, an insert at the front and an insert
// in the middle. One row is then taken and handed to a second archetype.
TEST(Archetype, KeepsRowsInEntityIndexOrderAcrossPutAndTake) {
    Archetype a = pos_hp();
    put(a, {5, 0}, 5);
    put(a, {9, 2}, 9);
    put(a, {1, 0}, 1);  // below every index: row 0, the rest move down
    put(a, {7, 1}, 7);
    EXPECT_EQ(indices(a), (std::vector<std::uint32_t>{1, 5, 7, 9}));
    auto hp = a.column<Hp>(1);
    ASSERT_EQ(hp.size(), 4u);
    EXPECT_EQ(hp[2].value, 7);
    EXPECT_EQ(a.column<Pos>(0)[3].x, 9.f);

    // Taking row 0 returns the entity and its values in id order, the order put_row asks for, so
    // they can be passed on without sorting.
    auto [id, values] = a.take_row(0);
    EXPECT_EQ(id, (EntityId{1, 0}));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].first, ComponentId{2});
    EXPECT_EQ(values[1].first, ComponentId{5});
    EXPECT_EQ(indices(a), (std::vector<std::uint32_t>{5, 7, 9}));
    EXPECT_EQ(a.column<Hp>(1)[0].value, 5);

    // The taken row goes into a sibling with the same columns unchanged.
    Archetype b(a.mask(), a.component_ids(), [&] {
        // The columns from empty_columns are moved out in slot order, which keeps them lined up
        // with the copied id list. The rows of a stay where they are: debug_text still counts 3
        // below.
        std::vector<std::unique_ptr<Column>> cols;
        for (auto& [cid, col] : a.empty_columns()) cols.push_back(std::move(col));
        return cols;
    }());
    EXPECT_EQ(b.put_row(id, std::move(values)), 0u);
    EXPECT_EQ(b.column<Hp>(1)[0].value, 1);
    EXPECT_EQ(b.column<Pos>(0)[0].x, 1.f);

    // A lookup needs index and generation to match: {7, 1} is at row 1 of 5, 7, 9, while {7, 0}
    // has the right index but another generation, and index 6 has no row.
    EXPECT_EQ(a.row_of({7, 1}), 1u);
    EXPECT_EQ(a.row_of({7, 0}), std::nullopt);
    EXPECT_EQ(a.row_of({6, 0}), std::nullopt);
    EXPECT_EQ(a.column_slot(ComponentId{5}), 1u);
    EXPECT_EQ(a.column_slot(ComponentId{3}), std::nullopt);
    EXPECT_EQ(a.debug_text(),
              "Archetype { mask: 36, component_ids: [ComponentId(2), ComponentId(5)], rows: 3 }");
}

TEST(Archetype, RowChecksumWritesCountThenEachIdAndValue) {
    Archetype a = pos_hp();
    put(a, {3, 0}, 4);
    ChecksumHasher got, want;
    // The return value counts the components written, not bytes. The expected hash is built by
    // hand: the count 2, then id 2 with its Pos, then id 5 with its Hp.
    EXPECT_EQ(a.write_row_checksum(0, got), 2u);
    want.write_u16(2);
    want.write_u16(2);
    Pos{4, 0}.write_checksum(want);
    want.write_u16(5);
    Hp{4}.write_checksum(want);
    EXPECT_EQ(got.finish(), want.finish());

    // An archetype without components still holds rows. Its checksum is not empty, since the zero
    // count is written.
    Archetype empty(ComponentMask{}, {}, {});
    empty.put_row({0, 0}, {});
    ChecksumHasher e, e_want;
    EXPECT_EQ(empty.write_row_checksum(0, e), 0u);
    e_want.write_u16(0);
    EXPECT_EQ(e.finish(), e_want.finish());
    EXPECT_TRUE(empty.take_row(0).second.empty());
}

TEST(Column, ShiftsOnTakeAndInsertAndMarkersOnlyCountRows) {
    TypedColumn<Hp> c;
    for (int v : {10, 20, 30}) c.insert_boxed(c.size(), BoxedValue::make(Hp{v}));
    // Taking 10 from 10, 20, 30 moves 20 to row 0; putting the box back at row 0 restores the
    // first order.
    BoxedValue first = c.take_row(0);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.values()[0].value, 20);
    c.insert_boxed(0, std::move(first));
    EXPECT_EQ(c.values()[0].value, 10);
    EXPECT_EQ(c.values()[2].value, 30);
    EXPECT_EQ(c.empty_clone()->size(), 0u);
    EXPECT_EQ(c.size(), 3u);

    TypedColumn<Marker> m;
    m.insert_boxed(0, BoxedValue::make(Marker{}));
    m.insert_boxed(1, BoxedValue::make(Marker{}));
    EXPECT_TRUE(m.take_row(1).holds<Marker>());
    EXPECT_EQ(m.size(), 1u);
    // A marker adds nothing to the hash, so the count stays 0 even though the column has a row.
    ChecksumHasher h;
    m.write_checksum_at(0, h);
    EXPECT_EQ(h.count(), 0u);
}

// Runs one sequence of row moves on two columns of a type and reads the rows back as numbers.
template <class T, class Make, class Read>
std::vector<int> moved_rows(Make make, Read read) {
    // After the first insert and erase, a holds 1, 2, 100, 3, 4 and so on up to 19. The next four
    // moves leave b as 10, 12, 9: 4 is overwritten by 10, and 12 is inserted before 9.
    TypedColumn<T> a, b;
    // Past the first growth, so values survive a reallocation.
    for (int v = 0; v < 20; ++v) a.insert_boxed(a.size(), BoxedValue::make(make(v)));
    a.insert_boxed(3, BoxedValue::make(make(100)));
    a.erase_row(0);
    a.move_row_to_end(4, b);
    a.move_row_to_end(9, b);
    a.move_row_into(10, b, 0);
    a.move_row_to(12, b, 1);
    // Rows 15, 12 and 6 hold 16, 13 and 6 by now, because move_row_to closed the gap at row 12.
    // Row 5 onward becomes 16, 13, 6.
    const std::vector<std::uint32_t> descending{15, 12, 6};
    a.reorder(5, descending, false);
    // Drops the row left behind by the first move.
    const std::vector<std::uint32_t> ascending{1, 3, 5};
    // Row 1 stays, row 3 goes to 2 and row 5 to 3, giving 1, 2, 3, 16.
    a.reorder(1, ascending, true);
    b.truncate(2);
    std::vector<int> out;
    for (const T& v : a.values()) out.push_back(read(v));
    out.push_back(-1);
    for (const T& v : b.values()) out.push_back(read(v));
    return out;
}

// Hp takes the byte-copy path and Bytes the vector path if it is not trivially copyable; both must
// give the same rows. The -2 would show a moved-out value that was still being read as live.
TEST(Column, PlainValuesMoveAsOwningValuesDo) {
    const std::vector<int> plain =
        moved_rows<Hp>([](int v) { return Hp{v}; }, [](const Hp& h) { return h.value; });
    const std::vector<int> owning =
        moved_rows<Bytes>([](int v) { return Bytes{{static_cast<std::uint8_t>(v)}}; },
                          [](const Bytes& b) { return b.data.empty() ? -2 : int{b.data[0]}; });
    EXPECT_EQ(plain, (std::vector<int>{1, 2, 3, 16, -1, 10, 12}));
    EXPECT_EQ(owning, plain);
}

TEST(ArchetypeDeathTest, BrokenBookkeepingStopsWithItsFixedText) {
    // The threadsafe style runs each death statement in a freshly started test process instead of
    // only forking the current one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TypedColumn<Hp> c;
    c.insert_boxed(0, BoxedValue::make(Hp{1}));
    // The type test comes before the row test.
    EXPECT_DEATH(c.insert_boxed(7, BoxedValue::make(Pos{})), "a column only ever receives values of its own");
    EXPECT_DEATH(c.take_row(1), "index out of range");
    // Mask 1 has only bit 0 set while the list also names id 1, so the two sets differ.
    EXPECT_DEATH(Archetype(ComponentMask{1}, {ComponentId{0}, ComponentId{1}},
                           [] {
                               std::vector<std::unique_ptr<Column>> cols;
                               cols.push_back(std::make_unique<TypedColumn<Pos>>());
                               cols.push_back(std::make_unique<TypedColumn<Hp>>());
                               return cols;
                           }()),
                 "the mask and the component id list must describe the same set");
    // Mask 3 covers ids 0 and 1, so the set test passes and the order test is the one that fires.
    // Brackets are escaped because the expected text is a regular expression.
    EXPECT_DEATH(
        Archetype(ComponentMask{3}, {ComponentId{1}, ComponentId{0}},
                  [] {
                      std::vector<std::unique_ptr<Column>> cols;
                      cols.push_back(std::make_unique<TypedColumn<Pos>>());
                      cols.push_back(std::make_unique<TypedColumn<Hp>>());
                      return cols;
                  }()),
        "component ids must be ascending and unique, got \\[ComponentId\\(1\\), ComponentId\\(0\\)\\]");
    Archetype a = pos_hp();
    EXPECT_DEATH(a.column<Hp>(0), "a column slot is only ever read as the component type stored in it");
    EXPECT_DEATH(a.column_mut<Pos>(1),
                 "a column slot is only ever written as the component type stored in it");
    // Both values fit the archetype's columns; only their order, 5 before 2, is wrong.
    ValueList swapped;
    swapped.emplace_back(ComponentId{5}, BoxedValue::make(Hp{1}));
    swapped.emplace_back(ComponentId{2}, BoxedValue::make(Pos{}));
    EXPECT_DEATH(a.put_row({0, 0}, std::move(swapped)), "values must arrive sorted by component id");
}

}  // namespace
}  // namespace engine_ecs
