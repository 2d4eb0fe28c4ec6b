// Shared by the photo puzzle tests: a scratch folder of real files and a
// filled-in puzzle.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/PhotoSave.h"

class TPhotoFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = std::filesystem::temp_directory_path() /
              ("velmora-photo-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Path(const std::string& name) const { return (Dir / name).string(); }
    std::filesystem::path Dir;
};

// A 6 x 4 puzzle part way through: two groups, some pieces turned, a
// thumbnail with a gradient.
inline TPhotoPuzzle SamplePhotoPuzzle() {
    TPhotoPuzzle p;
    p.PictureSource = "/home/someone/Pictures/harbour.jpg";
    p.PictureCopy = "picture.jpg";
    p.PictureBytes = 123456;
    for (size_t i = 0; i < p.PictureHash.size(); ++i)
        p.PictureHash[i] = uint8_t(i * 11 + 1);
    p.WorkingWidth = 600;
    p.WorkingHeight = 400;
    p.Seed = 0x1234'5678'9abc'def0ull;
    p.Grid = {6, 4};
    p.RotationOn = true;
    p.BoardWidth = 1400;
    p.BoardHeight = 900;
    p.Zoom = 0.75;
    p.ViewX = 512.25;
    p.ViewY = -30.5;
    p.PlayedMs = 3'723'004;
    p.Created = 1'790'000'000;
    p.LastPlayed = 1'790'003'600;
    p.Finished = false;
    p.Pieces.resize(24);
    for (int i = 0; i < 24; ++i) {
        TPhotoPieceState& s = p.Pieces[size_t(i)];
        s.X = 700 + 37 * i;
        s.Y = -5 + 19 * (i % 7);
        s.Rotation = uint8_t(i % 4);
        s.Group = i;
    }
    for (int i : {1, 2, 7}) // joined to piece 0
        p.Pieces[size_t(i)].Group = 0;
    p.Pieces[11].Group = 10;
    p.Thumbnail.SetSize(12, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            p.Thumbnail.SetPixel(x, y, Color32(uint8_t(x * 20), uint8_t(y * 30), 77));
    // undo: a move, then piece 11 joined to 10; a turn to redo
    p.History.Undo.push_back({{{4, {10, 20, 1, false}, {848, -5, 1, false}}}, false, false});
    p.History.Undo.push_back(
        {{{10, {90, 91, 2, false}, {1070, 14, 2, true}}, {11, {300, -40, 2, false}, {1107, 33, 2, true}}},
         false,
         false});
    p.History.Redo.push_back({{{23, {1551, 14, 3, false}, {1540, 20, 0, false}}}, false, false});
    return p;
}

// The sample's pieces stacked: the last dealt on top, then piece 7 brought
// to the front.
inline void StackSamplePieces(TPhotoPuzzle& p) {
    p.Stacking = {7};
    for (int i = 23; i >= 0; --i)
        if (i != 7) p.Stacking.push_back(i);
}

// The sample with two trays: piece 5 in "Sky", the group of 10 and 11 in
// tray 31, and its move into the tray the last undo step.
inline TPhotoPuzzle SampleWithTrays() {
    TPhotoPuzzle p = SamplePhotoPuzzle();
    p.Trays = {{4, "Sky"}, {31, "Tray 31"}};
    p.Pieces[5].Tray = 4;
    p.Pieces[10].Tray = p.Pieces[11].Tray = 31;
    p.History.Undo.push_back({{{10, {1070, 14, 2, true, 0}, {6, 6, 2, true, 31}},
                               {11, {1107, 33, 2, true, 0}, {43, 25, 2, true, 31}}},
                              false,
                              false});
    return p;
}

inline void ExpectSamePuzzle(const TPhotoPuzzle& a, const TPhotoPuzzle& b) {
    EXPECT_EQ(a.PictureSource, b.PictureSource);
    EXPECT_EQ(a.PictureCopy, b.PictureCopy);
    EXPECT_EQ(a.PictureBytes, b.PictureBytes);
    EXPECT_EQ(a.PictureHash, b.PictureHash);
    EXPECT_EQ(a.WorkingWidth, b.WorkingWidth);
    EXPECT_EQ(a.WorkingHeight, b.WorkingHeight);
    EXPECT_EQ(a.Seed, b.Seed);
    EXPECT_EQ(a.Grid, b.Grid);
    EXPECT_EQ(a.RotationOn, b.RotationOn);
    EXPECT_EQ(a.BoardWidth, b.BoardWidth);
    EXPECT_EQ(a.BoardHeight, b.BoardHeight);
    EXPECT_EQ(a.Zoom, b.Zoom);
    EXPECT_EQ(a.ViewX, b.ViewX);
    EXPECT_EQ(a.ViewY, b.ViewY);
    EXPECT_EQ(a.PlayedMs, b.PlayedMs);
    EXPECT_EQ(a.Created, b.Created);
    EXPECT_EQ(a.LastPlayed, b.LastPlayed);
    EXPECT_EQ(a.Finished, b.Finished);
    EXPECT_EQ(a.Pieces, b.Pieces);
    EXPECT_EQ(a.Stacking, b.Stacking);
    EXPECT_EQ(a.History, b.History);
    EXPECT_EQ(a.Trays, b.Trays);
    ASSERT_EQ(a.Thumbnail.Width(), b.Thumbnail.Width());
    ASSERT_EQ(a.Thumbnail.Height(), b.Thumbnail.Height());
    for (int y = 0; y < a.Thumbnail.Height(); ++y)
        for (int x = 0; x < a.Thumbnail.Width(); ++x)
            ASSERT_EQ(a.Thumbnail.Pixel(x, y), b.Thumbnail.Pixel(x, y));
}
