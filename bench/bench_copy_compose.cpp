// Copy sheet composition: each step of a two-up and a four-up piece (the
// nearest scaling, the quarter turn, the two in the one pass the two-up
// piece makes, the placing of a scaled bitmap on the sheet) and the whole
// piece as ComposeNUpPage makes it (the piece scaled, and turned, straight
// onto the sheet, and the sheet copied into the page record), next to a
// memcpy of the page (the memory limit) and Qt's QImage nearest scaling and
// 90-degree transform of the same image, all in one run.
//
//   bench_copy_compose [--small] [Google Benchmark flags]
//
// A4 pages at 300 dpi grey and colour and at 600 dpi grey; --small uses a
// page an eighth of the size each way.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTransform>

#include <cstring>
#include <string>
#include <vector>

#include "bench_args.h"
#include "copy_compose.h"
#include "exact_product.h"
#include "imaging/page_ops.h"

namespace {

using plat::imaging::PageImage;

struct PageCase {
    const char* name;
    int width, height, bits;
};

PageImage MakePage(const PageCase& c, int divisor) {
    PageImage page;
    plat::imaging::CreateBitmap(c.width / divisor, c.height / divisor, c.bits, page);
    for (std::size_t i = 0; i < page.Size(); ++i) page.Bits()[i] = BYTE((i * 37) ^ (i >> 7));
    page.XResolution = page.YResolution = 300;
    return page;
}

QImage AsQImage(const PageImage& page) {
    QImage image(page.Width(), page.Height(), page.BitsPerPixel() == 8 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < page.Height(); ++y)
        std::memcpy(image.scanLine(y), page.Row(y), std::size_t(page.Width()) * (page.BitsPerPixel() / 8));
    return image;
}

// The piece sizes of the layouts for a page that is its own sheet.
struct Piece {
    int width, height;
};
Piece TwoUpPiece(const PageImage& page) {
    const long half = page.Height() / 2;
    const float ratio = static_cast<float>(static_cast<long double>(half) / page.Width());
    return {int(velto::TruncatedProduct(half, 0.95)),
            int(static_cast<long double>(page.Height()) * ratio * static_cast<long double>(0.95))};
}
Piece FourUpPiece(const PageImage& page) {
    return {int(velto::TruncatedProduct(page.Width() / 2, 0.95)), int(velto::TruncatedProduct(page.Height() / 2, 0.95))};
}

void SetPageRate(benchmark::State& state, const PageImage& page) {
    state.counters["page MB/s"] =
        benchmark::Counter(double(page.Size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Register(const PageCase& c, int divisor) {
    const std::string prefix = std::string(c.name) + "/";
    auto page = std::make_shared<PageImage>(MakePage(c, divisor));
    auto qimage = std::make_shared<QImage>(AsQImage(*page));

    benchmark::RegisterBenchmark((prefix + "memcpy page").c_str(), [page](benchmark::State& state) {
        std::vector<BYTE> copy(page->Size());
        for (auto _ : state) {
            std::memcpy(copy.data(), page->Bits(), page->Size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        SetPageRate(state, *page);
    });

    for (const bool two : {true, false}) {
        const std::string layout = two ? "two-up " : "four-up ";
        const Piece piece = two ? TwoUpPiece(*page) : FourUpPiece(*page);
        benchmark::RegisterBenchmark((prefix + layout + "scale").c_str(), [page, piece](benchmark::State& state) {
            PageImage scaled;
            for (auto _ : state) {
                plat::imaging::ScaleNearest(*page, piece.width, piece.height, scaled);
                benchmark::DoNotOptimize(scaled.Bits());
            }
            SetPageRate(state, *page);
        });
        benchmark::RegisterBenchmark((prefix + layout + "Qt scale").c_str(), [qimage, piece](benchmark::State& state) {
            for (auto _ : state) {
                QImage scaled = qimage->scaled(piece.width, piece.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                benchmark::DoNotOptimize(scaled.constBits());
            }
            state.counters["page MB/s"] = benchmark::Counter(double(qimage->sizeInBytes()) / 1e6,
                                                             benchmark::Counter::kIsIterationInvariantRate);
        });
        auto scaled = std::make_shared<PageImage>();
        plat::imaging::ScaleNearest(*page, piece.width, piece.height, *scaled);
        if (two) {
            benchmark::RegisterBenchmark((prefix + layout + "turn").c_str(), [page, scaled](benchmark::State& state) {
                PageImage turned;
                for (auto _ : state) {
                    plat::imaging::RotateQuarter(*scaled, turned);
                    benchmark::DoNotOptimize(turned.Bits());
                }
                SetPageRate(state, *page);
            });
            auto qscaled = std::make_shared<QImage>(AsQImage(*scaled));
            benchmark::RegisterBenchmark((prefix + layout + "Qt turn").c_str(), [page, qscaled](benchmark::State& state) {
                const QTransform quarter = QTransform().rotate(90);
                for (auto _ : state) {
                    QImage turned = qscaled->transformed(quarter, Qt::FastTransformation);
                    benchmark::DoNotOptimize(turned.constBits());
                }
                SetPageRate(state, *page);
            });
            // The two-up piece's own step, the scale and the turn in one
            // pass, against Qt's scale followed by its turn.
            benchmark::RegisterBenchmark((prefix + layout + "scale and turn").c_str(), [page, piece](benchmark::State& state) {
                PageImage turned;
                for (auto _ : state) {
                    plat::imaging::ScaleAndTurn(*page, piece.width, piece.height, turned);
                    benchmark::DoNotOptimize(turned.Bits());
                }
                SetPageRate(state, *page);
            });
            benchmark::RegisterBenchmark((prefix + layout + "Qt scale and turn").c_str(),
                                         [page, qimage, piece](benchmark::State& state) {
                const QTransform quarter = QTransform().rotate(90);
                for (auto _ : state) {
                    QImage turned = qimage->scaled(piece.width, piece.height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                        .transformed(quarter, Qt::FastTransformation);
                    benchmark::DoNotOptimize(turned.constBits());
                }
                SetPageRate(state, *page);
            });
        }
        auto placed = std::make_shared<PageImage>();
        if (two) plat::imaging::RotateQuarter(*scaled, *placed);
        else plat::imaging::CopyBitmap(*scaled, *placed);
        benchmark::RegisterBenchmark((prefix + layout + "place").c_str(), [page, placed](benchmark::State& state) {
            PageImage sheet;
            plat::imaging::CreateBitmap(page->Width(), page->Height(), page->BitsPerPixel(), sheet);
            for (auto _ : state) {
                plat::imaging::CombineAt(sheet, *placed, 17, 17, placed->Width(), placed->Height());
                benchmark::DoNotOptimize(sheet.Bits());
            }
            SetPageRate(state, *page);
        });
        // The whole piece: the page copied as the job hands it over, then
        // composed onto a sheet that already exists (piece 1).
        const velto::SheetLayout sheetLayout = two ? velto::SheetLayout::TwoUp : velto::SheetLayout::FourUp;
        benchmark::RegisterBenchmark((prefix + layout + "whole piece").c_str(), [page, sheetLayout](benchmark::State& state) {
            velto::CopySheetState sheet;
            PageImage record;
            plat::imaging::CopyBitmap(*page, record);
            velto::ComposeNUpPage(sheetLayout, sheet, record);
            for (auto _ : state) {
                state.PauseTiming();
                sheet.SheetPieces = 1;
                plat::imaging::CopyBitmap(*page, record);
                state.ResumeTiming();
                velto::ComposeNUpPage(sheetLayout, sheet, record);
                benchmark::DoNotOptimize(record.Bits());
            }
            SetPageRate(state, *page);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::InitializeWithSmallFlag(argc, argv);
    const int divisor = small ? 8 : 1;
    const PageCase cases[] = {
        {"A4 300 dpi grey", 2480, 3508, 8}, {"A4 300 dpi colour", 2480, 3508, 24}, {"A4 600 dpi grey", 4960, 7016, 8}};
    for (const PageCase& c : cases) Register(c, divisor);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
