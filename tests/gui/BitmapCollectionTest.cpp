/*
 * Checks how a bitmap collection is filled, how it tells others about changes, and how its items
 * copy their settings. Input is made in memory by the BMP and JPEG encoders, by a forged JPEG, or
 * by giflib through a small writer, then fed in as a stream or through a file in a temporary
 * folder. A counting component and a log of event calls show how often a change was announced.
 * Several tests reuse one collection from step to step, so the counts and sizes expected later
 * depend on the earlier steps.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fakes/ForgedPictures.h"
#include "framework/uQXComponent.h"
#include "gui/uQXBitmap.h"
#include "gui/uQXGUIWorkspace.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"

namespace {

TBitmap32 Filled(int w, int h, TColor32 c) {
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
    return TMemoryStream(bytes);
}

// Counts the notices a listener receives and keeps the last sender. The count runs on until a test
// sets it back to zero, so an expected value covers all that happened since then.
struct TCountingComponent : TQXComponent {
    int Changes = 0;
    TObject* LastSender = nullptr;
    void DoPropertiesChanged(TObject* Sender) override {
        ++Changes;
        LastSender = Sender;
    }
};

TEST(BitmapCollection, LoadsABitmapFileOrAJpegByTheBytesAtSix) {
    const TBitmap32 picture = Filled(5, 3, Color32(10, 20, 30, 128));
    TMemoryStream bmp = StreamOf(EncodeBmp(picture, TBmpBitDepth::bd32));
    TQXBitmapCollection frames;
    TCountingComponent listener;
    frames.AddListener(listener);
    // One item is already there before loading, so a count of 1 afterwards shows that loading
    // replaces the items and does not append to them.
    frames.Items().Add();
    frames.LoadFromStream(bmp, true);
    ASSERT_EQ(frames.Items().Count(), 1) << "the old items are gone";
    const TQXCustomBitmapItem* item = frames.Items().Item(0);
    EXPECT_EQ(item->Delay, 100);
    EXPECT_EQ(item->Bitmap, picture) << "a 32-bit bitmap file keeps its alpha";
    EXPECT_EQ(frames.LogicalWidth(), 5);
    EXPECT_EQ(frames.LogicalHeight(), 3);
    EXPECT_EQ(listener.Changes, 2) << "cleared, then the logical size";
    EXPECT_EQ(listener.LastSender, &frames);

    // A JPEG, its identifier in any case; the size change is not announced.
    std::vector<uint8_t> jpeg = EncodeJpeg(Filled(8, 6, Color32(200, 100, 50)));
    // A JPEG file opens with two marker bytes, then a segment marker and a length of two bytes
    // each, which puts the identifier at offset 6. The assertion guards the edits below, which
    // turn it into "JfIf".
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    jpeg[7] = 'f';
    jpeg[9] = 'f';
    TMemoryStream jpegStream = StreamOf(jpeg);
    listener.Changes = 0;
    frames.LoadFromStream(jpegStream, true);
    EXPECT_EQ(frames.Items().Item(0)->Bitmap.Width(), 8);
    EXPECT_EQ(frames.LogicalWidth(), 8);
    EXPECT_EQ(frames.LogicalHeight(), 6);
    EXPECT_EQ(listener.Changes, 1);
    EXPECT_EQ(frames.UpdateLock(), 0);

    // Without the probe the bytes at the position decide: a JPEG at 0 is
    // read as a bitmap file and fails.
    TMemoryStream again = StreamOf(jpeg);
    EXPECT_THROW(frames.LoadFromStream(again, false), EImageError);

    // A damaged JPEG fails and the update lock is released.
    std::vector<uint8_t> damaged(jpeg.begin(), jpeg.begin() + 40);
    // Forty bytes still hold the identifier at 6 to 9, so the probe picks the JPEG reader and the
    // failure comes from decoding.
    TMemoryStream bad = StreamOf(damaged);
    EXPECT_THROW(frames.LoadFromStream(bad, true), EImageError);
    EXPECT_EQ(frames.UpdateLock(), 0);

    // Shorter than the probe.
    TMemoryStream tiny = StreamOf({1, 2, 3});
    EXPECT_THROW(frames.LoadFromStream(tiny, true), EReadError);

    // A short file claiming 16000 x 16000 is refused by its size alone.
    TMemoryStream forged = StreamOf(ForgedJpeg(16000, 16000));
    // The message has to be looked at as well as the type, so the exception is caught by hand;
    // reaching ADD_FAILURE means that nothing was thrown.
    try {
        frames.LoadFromStream(forged, true);
        ADD_FAILURE() << "decoded";
    } catch (const EImageError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_EQ(frames.UpdateLock(), 0);
}

TEST(BitmapCollection, ChangesReachListenersAndEventsUnlessLocked) {
    std::vector<std::string> log;
    TQXBitmapCollection frames;
    TCountingComponent component;
    frames.AddListener(component);
    TQXComponent owner;
    frames.AddNotifyEvent(owner, [&](TObject* sender) { log.push_back(sender == &frames ? "event" : "?"); });

    TAttachedEngine e(4, 4);
    auto ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(4, 4);
    frames.AddListener(*ws);
    // Setting up may already have invalidated the box, so the record is emptied and the count of 1
    // below belongs to the colour change.
    e.Box->Invalidations.clear();

    frames.SetBackgroundColor(clRed);
    EXPECT_EQ(frames.BackgroundColor(), clRed);
    EXPECT_EQ(component.Changes, 1);
    EXPECT_EQ(log, std::vector<std::string>{"event"});
    EXPECT_EQ(e.Box->Invalidations.size(), 1u) << "a control listener is invalidated";

    frames.BeginUpdate();
    frames.Clear();
    frames.SetLogicalSize(3, 3);
    frames.EndUpdate();
    EXPECT_EQ(component.Changes, 1) << "nothing while locked, nothing replayed";
    // The size was already set to 3 x 3 inside the lock. That this call is silent shows that a
    // locked change takes effect although nobody is told.
    frames.SetLogicalSize(3, 3);
    EXPECT_EQ(component.Changes, 1) << "an unchanged size is not announced";

    frames.RemoveListener(*ws);
    ws.reset();
    // No item was ever added, yet an unlocked Clear is still announced: the component goes from 1
    // to 2 and the log from one entry to two.
    frames.Clear();
    EXPECT_EQ(component.Changes, 2);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(frames.ListenerCount(), 1);
    EXPECT_EQ(frames.NotifyEventCount(), 1);

    // Components that go away are forgotten.
    {
        TCountingComponent shortLived;
        frames.AddListener(shortLived);
        frames.AddNotifyEvent(shortLived, [&](TObject*) { log.push_back("short"); });
        frames.AddNotifyEvent(shortLived, [&](TObject*) { log.push_back("short2"); });
    }
    EXPECT_EQ(frames.ListenerCount(), 1);
    EXPECT_EQ(frames.NotifyEventCount(), 2) << "the first event the component owned is freed";
}

TEST(BitmapCollection, AssigningAnItemCopiesEverySetting) {
    TQXCustomBitmapItem a;
    a.Bitmap = Filled(2, 2, Color32(1, 2, 3));
    a.Bitmap.DrawMode = TDrawMode::dmBlend;
    a.Format = bfGif;
    a.SourceData.WriteBuffer("abc", 3);
    a.Style = TQXDrawStyle::qxdsTile;
    a.Disposal = 2;
    a.Delay = 7;
    a.OffsetLeft = 4;
    a.OffsetTop = 5;
    a.TransparentColor = 0x123456;
    TQXCustomBitmapItem b;
    // The target is freshly constructed, so a setting that Assign skipped would show its initial
    // value wherever that differs from the one given above.
    b.Assign(a);
    EXPECT_EQ(b.Bitmap, a.Bitmap);
    EXPECT_EQ(b.Bitmap.DrawMode, TDrawMode::dmBlend);
    EXPECT_EQ(b.Format, bfGif);
    EXPECT_EQ(b.SourceData.Bytes(), a.SourceData.Bytes());
    EXPECT_EQ(b.Style, TQXDrawStyle::qxdsTile);
    EXPECT_EQ(b.Disposal, 2);
    EXPECT_EQ(b.Delay, 7);
    EXPECT_EQ(b.OffsetLeft, 4);
    EXPECT_EQ(b.OffsetTop, 5);
    EXPECT_EQ(b.TransparentColor, 0x123456);

    TQXBitmapCollection frames;
    // The background item knows the collection object it serves but is not one of its items, hence
    // the null Collection; an added item points to the item list instead.
    EXPECT_EQ(frames.Background().BitmapCollection(), &frames);
    EXPECT_EQ(frames.Background().Collection(), nullptr);
    EXPECT_EQ(frames.BackgroundColor(), clAppWorkSpace);
    EXPECT_EQ(frames.Items().Add().Collection(), &frames.Items());
    ASSERT_FALSE(BitmapItemKinds().empty());
    EXPECT_EQ(BitmapItemKinds()[0].first, "Standard");
}

// A GIF written with giflib: two frames of 2 x 2, the second at (1, 1) with a
// transparent index and a palette entry that repeats the transparent colour.
std::vector<uint8_t> TwoFrameGif() {
    std::vector<uint8_t> out;
    // giflib calls this for each piece of output. UserData is the pointer handed to EGifOpen, here
    // the byte vector, and returning n reports that all of the piece was taken.
    auto write = [](GifFileType* gif, const GifByteType* data, int n) {
        auto* v = static_cast<std::vector<uint8_t>*>(gif->UserData);
        v->insert(v->end(), data, data + n);
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    // Entries 1 and 3 are the same red. Frame 1 declares index 1 transparent and also uses index
    // 3, which is how keying by colour can be told from keying by index.
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Graphic control extensions belong to GIF89a, and the version has to be chosen before the
    // screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    // The 3 x 3 screen just holds a 2 x 2 frame at (1, 1), and 2 is the background's palette
    // index, green.
    EGifPutScreenDesc(gif, 3, 3, 8, 2, map);
    const GifByteType frames[2][4] = {{1, 1, 1, 1}, {3, 1, 2, 0}};
    const int delays[2] = {5, 9};
    for (int f = 0; f < 2; ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f == 0 ? DISPOSE_DO_NOT : DISPOSE_BACKGROUND;
        gcb.DelayTime = delays[f];
        gcb.TransparentColor = f == 1 ? 1 : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The extension applies to the image that follows it, so it must be written before the
        // image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        // The frame number serves as both left and top, giving (0, 0) and (1, 1); the null map
        // makes both frames use the global palette.
        EGifPutImageDesc(gif, f, f, 2, 2, false, nullptr);
        GifByteType row[2];
        for (int y = 0; y < 2; ++y) {
            row[0] = frames[f][2 * y];
            row[1] = frames[f][2 * y + 1];
            // EGifPutLine takes a writable buffer, so the constant pixels are copied into row
            // first.
            EGifPutLine(gif, row, 2);
        }
    }
    EGifCloseFile(gif, &error);
    // giflib made its own copy of the palette for the screen descriptor, so this one is still ours
    // to free.
    GifFreeMapObject(map);
    return out;
}

TEST(BitmapCollection, TheFileLoaderTurnsAGifIntoFrames) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path dir = fs::temp_directory_path() / ("velmora-frames-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<uint8_t> bytes = TwoFrameGif();
    const std::string path = (dir / "anim.gif").string();
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the loader opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    TQXBitmapCollection frames;
    LoadBitmapFile(path, frames);
    ASSERT_EQ(frames.Items().Count(), 2);
    EXPECT_EQ(frames.BackgroundColor(), 0x00FF00) << "palette entry 2, as a colour value";
    const TQXCustomBitmapItem* f0 = frames.Items().Item(0);
    const TQXCustomBitmapItem* f1 = frames.Items().Item(1);
    EXPECT_EQ(f0->Delay, 5);
    EXPECT_EQ(f1->Delay, 9);
    EXPECT_EQ(f1->Disposal, DISPOSE_BACKGROUND);
    EXPECT_EQ(f1->OffsetLeft, 1);
    EXPECT_EQ(f1->OffsetTop, 1);
    EXPECT_EQ(f0->Bitmap.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(f1->Bitmap.Pixel(0, 0), 0u) << "the transparent colour, even from another index, is keyed out";
    EXPECT_EQ(f1->Bitmap.Pixel(1, 0), 0u);
    EXPECT_EQ(f1->Bitmap.Pixel(0, 1), Color32(0, 255, 0));

    // Into an item: the first frame, the bytes and the code.
    TQXCustomBitmapItem item;
    LoadBitmapFile(path, item);
    EXPECT_EQ(item.Bitmap.Width(), 2);
    EXPECT_EQ(item.Format, bfGif);
    EXPECT_EQ(item.SourceData.Bytes(), bytes);

    // Other formats go into item 0.
    const std::string bmpPath = (dir / "still.bmp").string();
    const std::vector<uint8_t> bmp = EncodeBmp(Filled(4, 4, Color32(1, 2, 3)), TBmpBitDepth::bd24);
    std::ofstream(bmpPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    // The count stays at 2: a still picture replaces what item 0 shows and leaves the second GIF
    // frame in the list.
    LoadBitmapFile(bmpPath, frames);
    EXPECT_EQ(frames.Items().Count(), 2);
    EXPECT_EQ(frames.Items().Item(0)->Bitmap.Width(), 4);
    fs::remove_all(dir);

    // None of these files is created, so the answer comes from the extension alone, in upper or
    // lower case; an unknown extension and none at all both give bfOther.
    EXPECT_EQ(BitmapFormatOfFile("a.JPEG"), bfJpeg);
    EXPECT_EQ(BitmapFormatOfFile("a.jpg"), bfJpeg);
    EXPECT_EQ(BitmapFormatOfFile("a.Gif"), bfGif);
    EXPECT_EQ(BitmapFormatOfFile("a.tga"), bfOther);
    EXPECT_EQ(BitmapFormatOfFile("noext"), bfOther);
}

} // namespace
