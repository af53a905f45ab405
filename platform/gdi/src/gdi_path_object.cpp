// Path and transform objects: figures of lines and Béziers in 28.4, their
// enumeration in records of one kind and their bounds.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "win/gdi_path.h"

namespace plat {

namespace gdi {
// A figure: its points, each after the first marked 0 (end of a line) or
// 1, 2, 3 (control, control, end of a Bézier).
struct Figure {
    // Runs in parallel with bezier: bezier[i] marks points[i], and bezier[0] is a filler 0 for the
    // start point, so both vectors must grow together.
    std::vector<POINTFIX> points;
    std::vector<BYTE> bezier;
    // Once set, the next line or Bézier goes into a new figure; see Open.
    bool closed = false;
};
}  // namespace gdi

namespace {

// Holds an offset into flat and not a pointer, since flat may reallocate while records are still
// being added.
struct PathRecord {
    FLONG flags;
    size_t offset;
    ULONG count;
};

// Callers hold the address of obj, which is also the map key, so a Path must stay at one heap
// address for its whole life.
struct Path {
    PATHOBJ obj{};
    std::vector<gdi::Figure> figures;
    std::vector<POINTFIX> flat;  // the points of the records
    std::vector<PathRecord> records;
    // Index of the record the next PATHOBJ_bEnum call hands out.
    size_t cursor = 0;
};

struct Xform {
    XFORMOBJ obj{};
    XFORML matrix{};
};

// One mutex guards both maps and the contents of the objects in them.
struct Paths {
    std::mutex mutex;
    std::map<const PATHOBJ*, std::unique_ptr<Path>> paths;
    std::map<const XFORMOBJ*, std::unique_ptr<Xform>> xforms;
};

Paths& ThePaths() {
    // Allocated once and not deleted, so the registry outlives the destructors of static objects
    // at exit.
    static Paths* p = new Paths;
    return *p;
}

// The caller must hold the mutex. Only the address is compared, so an unknown pointer yields null
// without being read.
Path* FindPath(Paths& p, const PATHOBJ* o) {
    auto it = p.paths.find(o);
    return it == p.paths.end() ? nullptr : it->second.get();
}

// Must run after each change to the points to keep the public fields in step. A Bézier counts
// once, at its end mark: marks 0, 0, 1, 2, 3 are a start, a line and one curve, so cCurves becomes
// 2.
void Recount(Path& p) {
    ULONG curves = 0;
    bool beziers = false;
    for (const gdi::Figure& f : p.figures)
        for (size_t i = 1; i < f.points.size(); ++i)
            if (!f.bezier[i]) {
                ++curves;
            } else if (f.bezier[i] == 3) {
                ++curves;
                beziers = true;
            }
    p.obj.cCurves = curves;
    p.obj.fl = beziers ? PO_BEZIERS : 0;
}

// Records of one kind per run of a figure; the first record of a figure
// starts with its first point, the others go on from the point before.
void BuildRecords(Path& p) {
    // PATHOBJ_bEnum hands out pointers into flat, so a rebuild ends the use of those from an
    // earlier enumeration.
    p.flat.clear();
    p.records.clear();
    for (const gdi::Figure& f : p.figures) {
        if (f.points.empty()) continue;
        const size_t n = f.points.size();
        size_t i = 1;
        bool first = true;
        // A lone point has no run for the loop below to find, so it gets a record that both begins
        // and ends the subpath.
        if (n == 1) {
            p.records.push_back({PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE, p.flat.size(), 1});
            p.flat.push_back(f.points[0]);
            continue;
        }
        while (i < n) {
            const bool bez = f.bezier[i] != 0;
            // Extends j to the end of the run of equal kind. Marks 0, 0, 0, 1, 2, 3 give a line
            // record of 3 points at offset 0, then a Bézier record of 3 points at offset 3.
            size_t j = i;
            while (j < n && (f.bezier[j] != 0) == bez) ++j;
            PathRecord r{bez ? PD_BEZIERS : 0u, p.flat.size(), 0};
            if (first) {
                r.flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
                // The record's offset was taken before this push, so the start point is included
                // in its count.
                p.flat.push_back(f.points[0]);
                first = false;
            }
            for (size_t k = i; k < j; ++k) p.flat.push_back(f.points[k]);
            r.count = static_cast<ULONG>(p.flat.size() - r.offset);
            // Only the record that reaches the figure's last point carries the end and close
            // flags.
            if (j == n) r.flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0u);
            p.records.push_back(r);
            i = j;
        }
    }
    p.cursor = 0;
}

}  // namespace

PATHOBJ* CreatePathObject() {
    auto p = std::make_unique<Path>();
    // Taken before the move below; moving the unique_ptr leaves the Path where it is, so the
    // address stays good.
    PATHOBJ* out = &p->obj;
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    ps.paths.emplace(out, std::move(p));
    return out;
}

void DeletePathObject(PATHOBJ* path) {
    // Declared before the lock, so it is destroyed after the mutex is released and the memory is
    // freed outside the lock.
    std::unique_ptr<Path> doomed;
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    auto it = ps.paths.find(path);
    if (it == ps.paths.end()) return;
    doomed = std::move(it->second);
    ps.paths.erase(it);
}

void PathMoveTo(PATHOBJ* path, POINTFIX point) {
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    Path* p = FindPath(ps, path);
    if (p == nullptr) return;
    // A lone point that has been closed is kept, and the move starts another figure.
    if (!p->figures.empty() && p->figures.back().points.size() == 1 && !p->figures.back().closed)
        p->figures.back().points[0] = point;  // a move after a move replaces it
    else
        p->figures.push_back({{point}, {0}, false});
    Recount(*p);
}

namespace {
// Gives the figure that drawing continues in. After a close, a new one starts at the closed
// figure's first point; in an empty path it starts at (0, 0). The pointer holds only until figures
// grows again.
gdi::Figure* Open(Path& p) {
    if (p.figures.empty() || p.figures.back().closed) {
        // Copied before the push, which may reallocate figures and move the point it came from.
        const POINTFIX start = p.figures.empty() ? POINTFIX{0, 0} : p.figures.back().points.front();
        p.figures.push_back({{start}, {0}, false});
    }
    return &p.figures.back();
}
}  // namespace

void PathLineTo(PATHOBJ* path, POINTFIX point) {
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    Path* p = FindPath(ps, path);
    if (p == nullptr) return;
    gdi::Figure* f = Open(*p);
    f->points.push_back(point);
    f->bezier.push_back(0);
    Recount(*p);
}

void PathBezierTo(PATHOBJ* path, POINTFIX c1, POINTFIX c2, POINTFIX end) {
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    Path* p = FindPath(ps, path);
    if (p == nullptr) return;
    gdi::Figure* f = Open(*p);
    f->points.insert(f->points.end(), {c1, c2, end});
    // The three marks go in together, so a Bézier in a figure is complete, as Recount and
    // BuildRecords expect.
    f->bezier.insert(f->bezier.end(), {1, 2, 3});
    Recount(*p);
}

void PathCloseFigure(PATHOBJ* path) {
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    Path* p = FindPath(ps, path);
    if (p == nullptr || p->figures.empty()) return;
    // No point is added and cCurves stays as it is; the closing edge shows up only as
    // PD_CLOSEFIGURE on the figure's last record.
    p->figures.back().closed = true;
}

XFORMOBJ* CreateXformObject(const XFORML& matrix) {
    auto x = std::make_unique<Xform>();
    x->matrix = matrix;
    const bool linearIdentity = matrix.eM11 == 1 && matrix.eM22 == 1 && matrix.eM12 == 0 && matrix.eM21 == 0;
    const bool offset = matrix.eDx != 0 || matrix.eDy != 0;
    // The comparisons are exact. A unit matrix with eDx 5 is GX_OFFSET; eM11 = eM22 = 2 without
    // cross terms is GX_SCALE, whether or not there is an offset.
    x->obj.flXform = linearIdentity ? (offset ? GX_OFFSET : GX_IDENTITY)
                     : (matrix.eM12 == 0 && matrix.eM21 == 0) ? GX_SCALE : GX_GENERAL;
    XFORMOBJ* out = &x->obj;
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    ps.xforms.emplace(out, std::move(x));
    return out;
}

void DeleteXformObject(XFORMOBJ* xform) {
    // Outlives the lock, as in DeletePathObject.
    std::unique_ptr<Xform> doomed;
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    auto it = ps.xforms.find(xform);
    if (it == ps.xforms.end()) return;
    doomed = std::move(it->second);
    ps.xforms.erase(it);
}

}  // namespace plat

using namespace plat;

extern "C" {

void WINAPI PATHOBJ_vEnumStart(PATHOBJ* path) {
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    // The records are a snapshot: points added later appear only after another start.
    if (Path* p = FindPath(ps, path)) BuildRecords(*p);
}

// TRUE means more records follow, so the last record comes with FALSE and its data must still be
// used. With two records the calls return TRUE, then FALSE; a third returns FALSE with a zero
// count.
BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data) {
    if (data == nullptr) return FALSE;
    *data = {0, 0, nullptr};
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    Path* p = FindPath(ps, path);
    if (p == nullptr || p->cursor >= p->records.size()) return FALSE;
    const PathRecord& r = p->records[p->cursor++];
    data->flags = r.flags;
    data->count = r.count;
    // Points into the path's own storage, not a copy, and is read by the caller after the lock is
    // gone.
    data->pptfx = p->flat.data() + r.offset;
    return p->cursor < p->records.size() ? TRUE : FALSE;
}

// Bézier control points count too, so the box encloses the curve but can be larger than it. An
// empty or unknown path gives all zeros.
void WINAPI PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds) {
    if (bounds == nullptr) return;
    *bounds = {0, 0, 0, 0};
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    Path* p = FindPath(ps, path);
    if (p == nullptr) return;
    bool any = false;
    for (const gdi::Figure& f : p->figures)
        for (const POINTFIX& pt : f.points) {
            // The first point seeds the box; starting from the zeros would stretch every box to
            // include (0, 0).
            if (!any) {
                *bounds = {pt.x, pt.y, pt.x, pt.y};
                any = true;
            }
            bounds->xLeft = std::min(bounds->xLeft, pt.x);
            bounds->yTop = std::min(bounds->yTop, pt.y);
            bounds->xRight = std::max(bounds->xRight, pt.x);
            bounds->yBottom = std::max(bounds->yBottom, pt.y);
        }
}

// A null or unknown object reports GX_IDENTITY and leaves the matrix unwritten.
ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* xform, XFORML* matrix) {
    if (xform == nullptr) return GX_IDENTITY;
    Paths& ps = ThePaths();
    std::lock_guard lock(ps.mutex);
    auto it = ps.xforms.find(xform);
    if (it == ps.xforms.end()) return GX_IDENTITY;
    if (matrix != nullptr) *matrix = it->second->matrix;
    return xform->flXform;
}

}  // extern "C"
