/*
 * Holds groups of actions, whose scripts carry an ID and a list of parameters, and stores them as
 * nested tagged data. Each level writes a marker, then chunks made of a tag, a size and a payload,
 * and last an end chunk of size 0. An inner level is first saved to a memory stream, because its
 * size goes before its bytes, and is loaded from a block of its own. Loading adds to what an
 * object already holds, so clear it first to replace its content. Running an action passes each of
 * its scripts to one executor shared by the whole program.
 */
#include "package/uScriptAction.h"

#include <cstring>

#include "framework/uQXFunc.h"
#include "framework/uQXStreamFunc.h"

namespace {

using namespace ScriptTags;

void WriteTag(uint32_t tag, TStream& s) {
    StreamFunc().WriteUInt32(tag, s);
}

void WriteChunkHeader(uint32_t tag, int32_t size, TStream& s) {
    StreamFunc().WriteUInt32(tag, s);
    StreamFunc().WriteInteger(size, s);
}

// A chunk size or counted length that is negative or runs past the end of
// the stream is malformed: fail before seeking or allocating.
int32_t CheckedLength(int32_t n, TStream& s) {
    // With 10 bytes left, a length of 10 passes and 11 throws.
    if (n < 0 || n > s.Remaining()) throw EReadError();
    return n;
}

void SkipChunk(int32_t size, TStream& s) {
    s.Seek(CheckedLength(size, s), TSeekOrigin::soCurrent);
}

// A counted block: i32 n and n bytes, into block at position 0 (the count
// is checked against the bytes left before anything is allocated).
void ReadBlock(TStream& s, TMemoryStream& block) {
    StreamFunc().ReadStream(block, s);
}

int32_t TextLength(const std::string& text) {
    // Counts bytes, not characters, which is what the chunk sizes need.
    return static_cast<int32_t>(text.size());
}

TScriptExecutor& ExecutorHook() {
    // A static inside the function is built on first use, so an executor can be set even while
    // other globals are still being initialised.
    static TScriptExecutor hook;
    return hook;
}

// Draws an ID from 0..2^31-2 that no action of the group carries yet.
int32_t NewActionID(const TActionGroup& group) {
    for (;;) {
        const int32_t r = StandardFunc().Random(0x7FFFFFFF);
        bool used = false;
        for (int32_t i = 0; i < group.ActionCount() && !used; ++i)
            used = group.Actions(i).ID() == r;
        if (!used) return r;
    }
}

} // namespace

void SetScriptExecutor(TScriptExecutor executor) {
    // Replaces the executor for every script; an empty one turns Execute into a no-op.
    ExecutorHook() = std::move(executor);
}
const TScriptExecutor& ScriptExecutor() {
    return ExecutorHook();
}

// ---- TScriptParameter ----

int32_t TScriptParameterEntry::AsInteger() const {
    // Kind is not looked at: any entry with at least four bytes is read from its first four, and a
    // shorter one gives 0.
    if (Data.size() < 4) return 0;
    return static_cast<int32_t>(uint32_t(Data[0]) | uint32_t(Data[1]) << 8 | uint32_t(Data[2]) << 16 |
                                uint32_t(Data[3]) << 24);
}

// The bytes are copied, so the caller's buffer may go afterwards. A size of 0 or less, or null
// data, still adds an entry, with no bytes in it.
void TScriptParameter::Add(int32_t kind, int32_t size, const void* data) {
    TScriptParameterEntry entry;
    entry.Kind = kind;
    if (size > 0 && data) {
        const auto* p = static_cast<const uint8_t*>(data);
        entry.Data.assign(p, p + size);
    }
    FItems.push_back(std::move(entry));
}

void TScriptParameter::AddText(const std::string& text) {
    // The text is stored without a closing zero; its length is the size of the entry.
    Add(spkText, TextLength(text), text.data());
}

void TScriptParameter::AddInteger(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    // Lowest byte first, the order AsInteger expects: 258 becomes 02 01 00 00.
    const uint8_t bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    Add(spkInteger, 4, bytes);
}

const TScriptParameterEntry& TScriptParameter::Items(int32_t index) const {
    // A negative index turns into a huge unsigned one, so at() throws out_of_range for it too.
    return FItems.at(static_cast<size_t>(index));
}

void TScriptParameter::Delete(int32_t index) {
    // Checked by hand because erase, unlike at(), has undefined behaviour for a bad position.
    if (index < 0 || index >= Count()) throw std::out_of_range("script parameter index");
    FItems.erase(FItems.begin() + index);
}

void TScriptParameter::Clear() {
    // Removes the entries from last to first.
    while (!FItems.empty())
        FItems.pop_back();
}

void TScriptParameter::Assign(const TScriptParameter& source) {
    if (&source == this) return;
    Clear();
    FItems = source.FItems;
}

void TScriptParameter::SaveToStream(TStream& stream) const {
    WriteTag(ParamMarker, stream);
    for (const auto& e : FItems) {
        // The 8 covers the kind and the length in front of the data, so an integer entry has a
        // chunk size of 12.
        WriteChunkHeader(ParamEntry, e.Size() + 8, stream);
        StreamFunc().WriteInteger(e.Kind, stream);
        StreamFunc().WriteInteger(e.Size(), stream);
        stream.WriteBuffer(e.Data.data(), e.Size());
    }
    WriteChunkHeader(ParamEnd, 0, stream);
}

void TScriptParameter::LoadFromStream(TStream& stream) {
    const auto& f = StreamFunc();
    if (f.ReadUInt32(stream) != ParamMarker) throw EScriptParamErr();
    for (;;) {
        const uint32_t tag = f.ReadUInt32(stream);
        const int32_t size = f.ReadInteger(stream);
        if (tag == ParamEnd) break;
        if (tag != ParamEntry) {
            SkipChunk(size, stream);
            continue;
        }
        TScriptParameterEntry entry;
        entry.Kind = f.ReadInteger(stream);
        // The length is checked before the resize, so a damaged value cannot ask for more memory
        // than the stream has bytes.
        const int32_t n = CheckedLength(f.ReadInteger(stream), stream);
        entry.Data.resize(static_cast<size_t>(n));
        stream.ReadBuffer(entry.Data.data(), n);
        FItems.push_back(std::move(entry));
    }
}

// ---- TScriptItem ----

void TScriptItem::Execute() const {
    const auto& hook = ExecutorHook();
    // Without an executor the script does nothing and reports no error.
    if (hook) hook(ActualSender, ID, FParameter);
}

void TScriptItem::Assign(const TScriptItem& source) {
    if (&source == this) return;
    // Only the ID and the parameters are copied; ActualSender is left alone.
    ID = source.ID;
    FParameter.Assign(source.FParameter);
}

void TScriptItem::SaveToStream(TStream& stream) const {
    TMemoryStream params;
    FParameter.SaveToStream(params);
    WriteTag(ItemMarker, stream);
    // The stored size counts four bytes more than the payload; readers that
    // follow the format skip unknown chunks by it, so it is kept as it is.
    WriteChunkHeader(ItemContent, static_cast<int32_t>(params.Size()) + 12, stream);
    StreamFunc().WriteInteger(ID, stream);
    StreamFunc().WriteBlock(params, stream);
    WriteChunkHeader(ItemEnd, 0, stream);
}

void TScriptItem::LoadFromStream(TStream& stream) {
    const auto& f = StreamFunc();
    if (f.ReadUInt32(stream) != ItemMarker) throw EScriptItemErr();
    for (;;) {
        const uint32_t tag = f.ReadUInt32(stream);
        const int32_t size = f.ReadInteger(stream);
        // The end tag alone stops the loop; the size read with it is not used.
        if (tag == ItemEnd) break;
        if (tag != ItemContent) {
            SkipChunk(size, stream);
            continue;
        }
        // The content is read field by field and not by its size, so the four extra bytes counted
        // in that size do not shift what follows.
        ID = f.ReadInteger(stream);
        TMemoryStream block;
        ReadBlock(stream, block);
        FParameter.LoadFromStream(block);
    }
}

// ---- TActionItem ----

TScriptItem& TActionItem::AddScript() {
    // Scripts are held by pointer, so a reference returned here stays valid when the list grows,
    // until that script is deleted.
    FScripts.push_back(std::make_unique<TScriptItem>(this));
    return *FScripts.back();
}

TScriptItem& TActionItem::Scripts(int32_t index) const {
    return *FScripts.at(static_cast<size_t>(index));
}

void TActionItem::DeleteScript(int32_t index) {
    if (index < 0 || index >= ScriptCount()) throw std::out_of_range("script index");
    FScripts.erase(FScripts.begin() + index);
}

void TActionItem::ClearScripts() {
    while (!FScripts.empty())
        FScripts.pop_back();
}

void TActionItem::Run() const {
    // Scripts run in list order. The executor must not add or remove scripts of this action
    // meanwhile, as that would invalidate the loop.
    for (const auto& s : FScripts)
        s->Execute();
}

void TActionItem::SetActionGroup(TActionGroup* group) {
    // An ID is drawn only when an action without a group gets one. Moving straight from one group
    // to another keeps the ID and does not compare it with those in the new group.
    if (!FActionGroup && group) FID = NewActionID(*group);
    FActionGroup = group;
}

void TActionItem::Assign(const TActionItem& source) {
    if (&source == this) return;
    ClearScripts();
    // AddScript ties each copy to this action and not to the source. The action's own ID and group
    // also stay, so a copy within one group does not repeat an ID.
    for (const auto& s : source.FScripts)
        AddScript().Assign(*s);
    Caption = source.Caption;
}

void TActionItem::SaveToStream(TStream& stream) const {
    const auto& f = StreamFunc();
    WriteTag(ActionMarker, stream);
    // The 8 is the ID and the caption's length field: a 5-byte caption gives a size of 13.
    WriteChunkHeader(ActionHeader, TextLength(Caption) + 8, stream);
    f.WriteInteger(FID, stream);
    f.WriteString(Caption, stream);
    for (const auto& s : FScripts) {
        TMemoryStream script;
        s->SaveToStream(script);
        // The 4 is the length that WriteBlock puts before the script's bytes.
        WriteChunkHeader(ActionScript, static_cast<int32_t>(script.Size()) + 4, stream);
        StreamFunc().WriteBlock(script, stream);
    }
    WriteChunkHeader(ActionEnd, 0, stream);
}

void TActionItem::LoadFromStream(TStream& stream) {
    const auto& f = StreamFunc();
    if (f.ReadUInt32(stream) != ActionMarker) throw EActionItemErr();
    for (;;) {
        const uint32_t tag = f.ReadUInt32(stream);
        const int32_t size = f.ReadInteger(stream);
        if (tag == ActionEnd) break;
        if (tag == ActionHeader) {
            // Replaces the ID drawn when the action joined its group, so a stored action keeps its
            // number.
            FID = f.ReadInteger(stream);
            f.ReadString(stream, Caption);
        } else if (tag == ActionScript) {
            TMemoryStream block;
            ReadBlock(stream, block);
            // The script sees only its own block, so bad content in it cannot read on into the
            // next chunk.
            AddScript().LoadFromStream(block);
        } else {
            SkipChunk(size, stream);
        }
    }
}

// ---- TActionGroup ----

TActionItem& TActionGroup::AddAction() {
    auto action = std::make_unique<TActionItem>();
    // The group is set before the action enters the list, so the search for a free ID compares it
    // only with the other actions.
    action->SetActionGroup(this);
    FActions.push_back(std::move(action));
    return *FActions.back();
}

TActionItem& TActionGroup::Actions(int32_t index) const {
    return *FActions.at(static_cast<size_t>(index));
}

void TActionGroup::DeleteAction(int32_t index) {
    if (index < 0 || index >= ActionCount()) throw std::out_of_range("action index");
    FActions.erase(FActions.begin() + index);
}

void TActionGroup::ClearActions() {
    while (!FActions.empty())
        FActions.pop_back();
}

void TActionGroup::SaveToStream(TStream& stream) const {
    WriteTag(GroupMarker, stream);
    for (const auto& a : FActions) {
        TMemoryStream action;
        a->SaveToStream(action);
        WriteChunkHeader(GroupAction, static_cast<int32_t>(action.Size()) + 4, stream);
        StreamFunc().WriteBlock(action, stream);
    }
    // The caption is written after the actions, but loading accepts the chunks in any order.
    WriteChunkHeader(GroupCaption, TextLength(Caption) + 4, stream);
    StreamFunc().WriteString(Caption, stream);
    WriteChunkHeader(GroupEnd, 0, stream);
}

void TActionGroup::LoadFromStream(TStream& stream) {
    const auto& f = StreamFunc();
    // A stream that is too short or has another marker leaves the group unchanged and raises
    // nothing, while the inner levels throw on a wrong marker. The four marker bytes are consumed
    // even when they do not match.
    if (stream.Remaining() < 4 || f.ReadUInt32(stream) != GroupMarker) return;
    for (;;) {
        const uint32_t tag = f.ReadUInt32(stream);
        const int32_t size = f.ReadInteger(stream);
        if (tag == GroupEnd) break;
        if (tag == GroupAction) {
            TMemoryStream block;
            ReadBlock(stream, block);
            AddAction().LoadFromStream(block);
        } else if (tag == GroupCaption) {
            f.ReadString(stream, Caption);
        } else {
            SkipChunk(size, stream);
        }
    }
}
