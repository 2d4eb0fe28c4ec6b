/*
 * Checks the stored form, ownership and execution of nested script objects: a group holds actions,
 * an action holds scripts, and a script holds one parameter list. Two helpers turn an object into
 * bytes and bytes back into an object, so the tests can pin exact layouts, save again what they
 * loaded, or feed in streams built by hand. Parameters, scripts and actions are framed by a start
 * marker, tagged chunks with a size, and an end tag followed by zero. The last test runs scripts
 * through a shared hook, which has to be removed again before the test ends.
 */
#include "package/uScriptAction.h"

#include <gtest/gtest.h>

#include <set>

#include "ByteWriter.h"

namespace {

std::vector<uint8_t> Saved(const auto& object) {
    TMemoryStream s;
    object.SaveToStream(s);
    return s.Bytes();
}

// Reads from the start of a new stream and does not reset the object first, so a second call on
// the same object shows whether loading appends or replaces.
template <class T> void LoadInto(T& object, const std::vector<uint8_t>& bytes) {
    TMemoryStream s(bytes);
    object.LoadFromStream(s);
}

TEST(ScriptItem, EmptyScriptIsTheFortyByteChunkList) {
    TScriptItem item;
    item.ID = 7;
    // The stored chunk size is the parameter block's length plus 12, here 12 + 12 = 24, while the
    // ID, the length field and the block itself take 20 bytes. Keep the stored number, since saved
    // streams carry it.
    const auto expected = TBytes()
                              .U32(0xBEEBEE)
                              .U32(0xBEEBEF)
                              .I32(24)
                              .I32(7)
                              .I32(12)
                              .U32(0xDEEDEE)
                              .U32(0xDEEDE0)
                              .I32(0)
                              .U32(0xBEEBE0)
                              .I32(0)
                              .Data();
    EXPECT_EQ(Saved(item), expected);
    ASSERT_EQ(expected.size(), 40u);
}

TEST(ScriptItem, ScriptWithTextAndIntegerRoundTrips) {
    TScriptItem item;
    item.ID = 11;
    item.AddText("http://x.org/a b");
    item.Parameter().AddInteger(-5);
    const auto bytes = Saved(item);

    TScriptItem back;
    LoadInto(back, bytes);
    EXPECT_EQ(back.ID, 11);
    ASSERT_EQ(back.Parameter().Count(), 2);
    EXPECT_EQ(back.Parameter().Items(0).Kind, spkText);
    EXPECT_EQ(back.Parameter().Items(0).AsText(), "http://x.org/a b");
    EXPECT_EQ(back.Parameter().Items(1).Kind, spkInteger);
    EXPECT_EQ(back.Parameter().Items(1).Size(), 4);
    EXPECT_EQ(back.Parameter().Items(1).AsInteger(), -5);
    // Saving the loaded copy again catches differences in the stream that the getters above would
    // not show.
    EXPECT_EQ(Saved(back), bytes);
}

TEST(ScriptItem, UnknownChunksAreSkippedBySize) {
    TMemoryStream params;
    TScriptParameter p;
    p.AddText("go");
    p.SaveToStream(params);
    // For the unknown chunk the size is the plain count of its data bytes, 3 for three bytes. The
    // loader must land exactly on the script chunk behind them, or the next tag is misread.
    const auto bytes = TBytes()
                           .U32(0xBEEBEE)
                           .U32(0x12345678)
                           .I32(3)
                           .Raw({1, 2, 3})
                           .U32(0xBEEBEF)
                           .I32(int32_t(params.Size()) + 12)
                           .I32(13)
                           .I32(int32_t(params.Size()))
                           .Bytes(params.Bytes())
                           .U32(0xBEEBE0)
                           .I32(0)
                           .Data();
    TScriptItem item;
    LoadInto(item, bytes);
    EXPECT_EQ(item.ID, 13);
    ASSERT_EQ(item.Parameter().Count(), 1);
    EXPECT_EQ(item.Parameter().Items(0).AsText(), "go");
}

TEST(ScriptParameter, LoadingAppendsToTheEntriesHeld) {
    TScriptParameter p;
    p.AddText("a");
    p.AddInteger(9);
    const auto bytes = Saved(p);
    TScriptParameter q;
    LoadInto(q, bytes);
    // The second load of two entries makes four, so entry 2 is the first one of that load.
    LoadInto(q, bytes);
    ASSERT_EQ(q.Count(), 4);
    EXPECT_EQ(q.Items(2).AsText(), "a");
    EXPECT_EQ(q.Items(3).AsInteger(), 9);

    TScriptParameter copy;
    copy.AddText("old");
    // Unlike loading, Assign replaces: "old" is gone and the count is 4, not 5.
    copy.Assign(q);
    EXPECT_EQ(copy.Count(), 4);
    copy.Delete(0);
    EXPECT_EQ(copy.Items(0).AsInteger(), 9);
    EXPECT_EQ(q.Count(), 4); // deep copy
}

TEST(ScriptObjects, WrongMarkersCarryTheirMessages) {
    // The first word, 0xBEEBEF, is the start marker of none of the three classes tried below.
    const auto junk = TBytes().U32(0xBEEBEE ^ 1).U32(0).I32(0).Data();
    try {
        TScriptParameter p;
        LoadInto(p, junk);
        // FAIL returns from the test, so if nothing is thrown the remaining classes are not tried.
        FAIL();
    } catch (const EScriptParamErr& e) {
        EXPECT_STREQ(e.what(), "Invalid script parameter stream.");
    }
    try {
        TScriptItem s;
        LoadInto(s, junk);
        FAIL();
    } catch (const EScriptItemErr& e) {
        EXPECT_STREQ(e.what(), "Invalid script item stream.");
    }
    try {
        TActionItem a;
        LoadInto(a, junk);
        FAIL();
    } catch (const EActionItemErr& e) {
        EXPECT_STREQ(e.what(), "Invalid action item stream.");
    }
    // A script whose parameter block has a wrong marker fails with the
    // parameter error.
    const auto badBlock =
        TBytes().U32(0xBEEBEE).U32(0xBEEBEF).I32(16).I32(1).I32(4).U32(0xDEEDEF).U32(0xBEEBE0).I32(0).Data();
    // The block is 4 bytes long and holds only 0xDEEDEF where the parameter list expects 0xDEEDEE,
    // so the script's own markers are accepted before the nested load fails.
    TScriptItem s;
    EXPECT_THROW(LoadInto(s, badBlock), EScriptParamErr);
}

TEST(ActionItem, EmptyActionIsTwentyEightBytes) {
    TActionItem action;
    const auto expected =
        TBytes().U32(0xAEEAEE).U32(0xAEEAED).I32(8).I32(0).I32(0).U32(0xAEEAE0).I32(0).Data();
    EXPECT_EQ(Saved(action), expected);
    ASSERT_EQ(expected.size(), 28u);
}

TEST(ActionItem, RoundTripKeepsIdCaptionAndScriptsInOrder) {
    TActionGroup group;
    TActionItem& action = group.AddAction();
    action.Caption = "Start";
    action.AddScript().ID = 14;
    action.Scripts(0).Parameter().AddInteger(2);
    action.AddScript().ID = 3;
    const auto bytes = Saved(action);

    TActionItem back;
    LoadInto(back, bytes);
    EXPECT_EQ(back.ID(), action.ID());
    EXPECT_EQ(back.Caption, "Start");
    ASSERT_EQ(back.ScriptCount(), 2);
    EXPECT_EQ(back.Scripts(0).ID, 14);
    EXPECT_EQ(back.Scripts(0).Parameter().Items(0).AsInteger(), 2);
    EXPECT_EQ(back.Scripts(1).ID, 3);
    // A loaded script must point at the action that loaded it, because the stream cannot carry the
    // owner's address.
    EXPECT_EQ(back.Scripts(1).ActionOwner(), &back);
    EXPECT_EQ(Saved(back), bytes);
}

TEST(ActionItem, AssignCopiesScriptsAndCaptionButNotTheId) {
    TActionGroup group;
    // These references are used after more actions are added, so the group must not move its
    // actions in memory when it grows.
    TActionItem& a = group.AddAction();
    TActionItem& b = group.AddAction();
    TActionItem& c = group.AddAction();
    EXPECT_EQ(std::set<int32_t>({a.ID(), b.ID(), c.ID()}).size(), 3u);

    a.Caption = "Win";
    a.AddScript().ID = 5;
    a.Scripts(0).AddText("x");
    // Script 99 must be replaced by the assignment; an append would leave two scripts in b.
    b.AddScript().ID = 99;
    const int32_t bID = b.ID();
    b.Assign(a);
    EXPECT_EQ(b.ID(), bID);
    EXPECT_EQ(b.Caption, "Win");
    ASSERT_EQ(b.ScriptCount(), 1);
    EXPECT_EQ(b.Scripts(0).ID, 5);
    EXPECT_EQ(b.Scripts(0).ActionOwner(), &b);
    // Emptying the source afterwards proves that b holds its own copy of the parameters.
    a.Scripts(0).Parameter().Clear();
    EXPECT_EQ(b.Scripts(0).Parameter().Count(), 1);

    // Only the first group assignment draws an ID.
    TActionGroup other;
    a.SetActionGroup(&other);
    EXPECT_EQ(a.ActionGroup(), &other);
    EXPECT_NE(a.ID(), bID);
}

TEST(ActionGroup, RoundTripKeepsStoredIdsAndCaption) {
    TActionGroup group;
    group.Caption = "Links";
    group.AddAction().Caption = "one";
    group.AddAction().AddScript().ID = 17;
    const auto bytes = Saved(group);

    TActionGroup back;
    LoadInto(back, bytes);
    EXPECT_EQ(back.Caption, "Links");
    ASSERT_EQ(back.ActionCount(), 2);
    // Joining a group for the first time draws an ID, yet after loading the stored one has to
    // stand.
    EXPECT_EQ(back.Actions(0).ID(), group.Actions(0).ID());
    EXPECT_EQ(back.Actions(1).ID(), group.Actions(1).ID());
    EXPECT_EQ(back.Actions(0).Caption, "one");
    EXPECT_EQ(back.Actions(1).Scripts(0).ID, 17);
    EXPECT_EQ(back.Actions(1).ActionGroup(), &back);
    EXPECT_EQ(Saved(back), bytes);
}

TEST(ActionGroup, StreamWithoutTheMarkerLoadsAnEmptyGroup) {
    for (const auto& bytes : {TBytes().U32(0xCEECEF).U32(0xCEECE0).I32(0).Data(), TBytes().Raw({0xEE}).Data(),
                              std::vector<uint8_t>{}}) {
        // A group takes a missing marker as "no data" and stays empty, where parameters, scripts
        // and actions throw.
        TActionGroup group;
        EXPECT_NO_THROW(LoadInto(group, bytes));
        EXPECT_EQ(group.ActionCount(), 0);
        EXPECT_EQ(group.Caption, "");
    }
}

TEST(ScriptObjects, TruncatedOrOversizedChunksFailWithTheReadError) {
    TActionGroup group;
    group.Caption = "G";
    auto& action = group.AddAction();
    action.Caption = "A";
    action.AddScript().AddText("hello");
    const auto bytes = Saved(group);
    // The loop starts at 4 because a shorter prefix lacks a whole marker and loads as an empty
    // group without an error. From there on every cut must fail, even one inside the closing end
    // tag.
    for (size_t n = 4; n < bytes.size(); ++n) {
        TActionGroup g;
        EXPECT_THROW(LoadInto(g, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)), EReadError) << n;
    }
    // Unknown chunk whose size is negative or past the end; entry whose data
    // size is beyond the stream.
    const std::vector<std::vector<uint8_t>> bad = {
        TBytes().U32(0xDEEDEE).U32(7).I32(-8).U32(0xDEEDE0).I32(0).Data(),
        TBytes().U32(0xDEEDEE).U32(7).I32(1000).U32(0xDEEDE0).I32(0).Data(),
        TBytes().U32(0xDEEDEE).U32(0xDEEDEF).I32(12).I32(2).I32(0x7FFFFFFF).U32(0xDEEDE0).I32(0).Data(),
    };
    // Following the size -8 would take the reader back over the 8-byte chunk header to the same
    // tag, again and again. 0x7FFFFFFF is the largest int32_t, so a bounds check that adds to it
    // would overflow.
    for (const auto& b : bad) {
        TScriptParameter p;
        EXPECT_THROW(LoadInto(p, b), EReadError);
    }
}

TEST(ScriptExecutor, ExecuteCallsTheHookOnlyWhileOneIsInstalled) {
    TScriptItem item;
    item.ID = 13;
    item.AddText("page.htm,300,200");
    int sender = 0;
    item.ActualSender = &sender;
    EXPECT_NO_THROW(item.Execute());

    std::vector<int32_t> seen;
    // The hook captures local variables by reference and outlives this scope unless it is removed,
    // hence the reset to nullptr below.
    SetScriptExecutor([&](void* s, int32_t command, const TScriptParameter& p) {
        // Only command 13 comes from item; the action's scripts pass their own sender and
        // parameters.
        if (command == 13) {
            EXPECT_EQ(s, &sender);
            EXPECT_EQ(&p, &item.Parameter());
        }
        seen.push_back(command);
    });
    item.Execute();
    TActionItem action;
    action.AddScript().ID = 1;
    action.AddScript().ID = 2;
    action.Run();
    SetScriptExecutor(nullptr);
    item.Execute();
    // One 13 shows that the call after the reset did nothing, and 1, 2 that an action runs its
    // scripts in order.
    EXPECT_EQ(seen, (std::vector<int32_t>{13, 1, 2}));
}

} // namespace
