#pragma once
// A photo of a landscape drawn on the spot, and a puzzles folder of saves
// made from it, for the photo windows' tests and screenshots.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/PhotoLibrary.h"
#include "platform/JpegCodec.h"

// A sky, a sun, hills and a lake: enough detail to see the cut over it.
inline TBitmap32 SamplePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(250, 200, 150));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 180));
    p.drawEllipse(QPointF(width * 0.7, height * 0.35), height * 0.08, height * 0.08);
    const auto hill = [&](double base, double amplitude, double phase, QColor colour) {
        QPainterPath path(QPointF(0, height));
        for (int x = 0; x <= width; x += std::max(1, width / 64))
            path.lineTo(x, height * (base - amplitude * std::sin(phase + 6.0 * x / width)));
        path.lineTo(width, height);
        p.setBrush(colour);
        p.drawPath(path);
    };
    hill(0.58, 0.08, 0.5, QColor(96, 120, 150));
    hill(0.66, 0.06, 2.0, QColor(60, 110, 70));
    p.setBrush(QColor(50, 100, 140));
    p.drawRect(QRectF(0, height * 0.78, width, height * 0.22));
    p.end();
    TBitmap32 bitmap(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), size_t(width) * 4);
    return bitmap;
}

// Puzzles of the picture folder/harbour.jpg below folder/puzzles, each a
// 4 x 3 grid: "harbour" (5 pieces joined, played 1:02:03, the oldest),
// "harbour-2" (finished, played last), "harbour-3" (fresh), and "broken",
// whose save is damaged. Returns the puzzles folder.
inline std::string MakePhotoLibraryFixture(const std::filesystem::path& folder) {
    const TBitmap32 picture = SamplePhoto(480, 360);
    const std::string source = (folder / "harbour.jpg").string();
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture);
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const std::string puzzles = (folder / "puzzles").string();
    const auto make = [&](int64_t lastPlayed, auto&& change) {
        TPhotoPuzzle p;
        p.WorkingWidth = picture.Width();
        p.WorkingHeight = picture.Height();
        p.Grid = {4, 3};
        p.Seed = 11;
        p.Created = 1'700'000'000;
        p.LastPlayed = lastPlayed;
        p.Thumbnail = MakePhotoThumbnail(picture);
        const std::string dir = CreatePhotoPuzzle(puzzles, source, p, true);
        const std::string save = dir + "/" + kPhotoSaveName;
        p = LoadPhotoPuzzle(save);
        change(p);
        SavePhotoPuzzle(save, p);
    };
    make(1'766'000'000, [](TPhotoPuzzle& p) {
        p.Pieces.resize(12);
        for (int i = 0; i < 12; ++i)
            p.Pieces[size_t(i)] = {i * 30, 400, 0, i < 5 ? 0 : i};
        p.PlayedMs = 3'723'000;
    });
    make(1'766'300'000, [](TPhotoPuzzle& p) {
        p.Finished = true;
        p.PlayedMs = 600'000;
    });
    make(1'766'200'000, [](TPhotoPuzzle&) {});
    std::filesystem::create_directories(puzzles + "/broken");
    std::ofstream(puzzles + "/broken/" + kPhotoSaveName, std::ios::binary) << "not a save";
    return puzzles;
}
