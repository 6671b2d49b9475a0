#include "host/amg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "host/parallel.h"
#include "host/workmeter.h"

namespace orv {

namespace {

using Matrix = AmgHierarchy::Matrix;

// -a_ij of at least this times sqrt(a_ii a_jj) makes a strong connection.
constexpr double kStrength = 0.08;

// Aggregates of the strongly connected unknowns of A (Vanek's three passes):
// whole free neighbourhoods first, then stragglers join a neighbouring
// aggregate of the first pass, then what is left groups with its free
// neighbours. Returns the number of aggregates; agg[i] is i's aggregate.
Eigen::Index aggregateStrong(const Matrix& A, const Eigen::VectorXd& diag, std::vector<Eigen::Index>& agg) {
  const Eigen::Index n = A.rows();
  auto strong = [&](Eigen::Index i, Matrix::InnerIterator& it) {
    return it.col() != i && -it.value() >= kStrength * std::sqrt(diag[i] * diag[it.col()]);
  };
  agg.assign(size_t(n), -1);
  Eigen::Index count = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (agg[i] != -1) continue;
    bool free = true;
    for (Matrix::InnerIterator it(A, i); it && free; ++it)
      if (strong(i, it) && agg[it.col()] != -1) free = false;
    if (!free) continue;
    agg[i] = count;
    for (Matrix::InnerIterator it(A, i); it; ++it)
      if (strong(i, it)) agg[it.col()] = count;
    ++count;
  }
  // A straggler joins an aggregate of the first pass only: those it joins
  // are marked -2 - aggregate until the pass ends, rather than read from a
  // copy of the first pass's aggregates.
  for (Eigen::Index i = 0; i < n; ++i) {
    if (agg[i] != -1) continue;
    double best = 0;
    Eigen::Index joined = -1;
    for (Matrix::InnerIterator it(A, i); it; ++it)
      if (strong(i, it) && agg[it.col()] >= 0 && -it.value() > best) {
        best = -it.value();
        joined = agg[it.col()];
      }
    if (joined >= 0) agg[i] = -2 - joined;
  }
  for (Eigen::Index& a : agg)
    if (a < -1) a = -2 - a;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (agg[i] != -1) continue;
    agg[i] = count;
    for (Matrix::InnerIterator it(A, i); it; ++it)
      if (strong(i, it) && agg[it.col()] == -1) agg[it.col()] = count;
    ++count;
  }
  return count;
}

// A level's matrix as the sweeps read it: each entry's value, and its column,
// as Eigen keeps them or, where every one of the level's fits, as int16 (a
// value that is a small integer to the bit; a column as its offset from the
// row), which reads fewer bytes for the same products.
template <typename V, typename C>
struct Entries {
  Eigen::Index rows;
  const int* outer;
  const V* value;
  const C* column;
  Eigen::Index col(int p, Eigen::Index row) const {
    if constexpr (std::is_same<C, int>::value)
      return column[p];
    else
      return row + column[p];
  }
};

// Calls f with A's Entries: values from `smallValues` and columns from
// `nearColumns` unless these are empty; rows and row starts from `outer`
// (A's own when A still has them).
template <typename F>
void withEntries(const Matrix& A, Eigen::Index rows, const int* outer,
                 const std::vector<int16_t>& smallValues, const std::vector<int16_t>& nearColumns, F&& f) {
  auto withColumns = [&](const auto* value) {
    using V = std::remove_const_t<std::remove_pointer_t<decltype(value)>>;
    if (nearColumns.empty())
      f(Entries<V, int>{rows, outer, value, A.innerIndexPtr()});
    else
      f(Entries<V, int16_t>{rows, outer, value, nearColumns.data()});
  };
  if (smallValues.empty())
    withColumns(A.valuePtr());
  else
    withColumns(smallValues.data());
}

}  // namespace

template <typename F>
void AmgHierarchy::Level::withEntries(F&& f) const {
  orv::withEntries(A, rows, outer.empty() ? A.outerIndexPtr() : outer.data(), smallValues, nearColumns, f);
}

namespace {

// One Gauss-Seidel sweep on A x = b: backward (rows in decreasing order),
// or forward from x = 0. From zero, row i reads only the unknowns before it
// (columns are sorted; the others are still zero), which halves its reads,
// and writes each x_i before reading it, so x need not be zeroed first.
template <bool kForwardFromZero, typename E>
void gaussSeidel(const E& a, const Eigen::VectorXd& invDiag, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
  const Eigen::Index n = a.rows;
  if (kForwardFromZero) x.resize(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    const Eigen::Index i = kForwardFromZero ? k : n - 1 - k;
    double s = b[i];
    for (int p = a.outer[i]; p < a.outer[i + 1] && (!kForwardFromZero || a.col(p, i) < i); ++p)
      s -= double(a.value[p]) * x[a.col(p, i)];
    x[i] = kForwardFromZero ? s * invDiag[i] : x[i] + s * invDiag[i];
  }
}

// Row i of A times x: the sum from 0 of the row's terms in the row's order.
template <typename E>
double rowSum(const E& a, Eigen::Index i, const double* x) {
  double sum = 0;
  for (int p = a.outer[i]; p < a.outer[i + 1]; ++p) sum += double(a.value[p]) * x[a.col(p, i)];
  return sum;
}

// Rows begin .. end - 1 of A times each of `count` (1 or 2) vectors in[k]:
// out(k, i, sum) receives row i's sum for vector k, formed as rowSum forms
// it. Two vectors share one pass over the rows: their sums are independent
// chains, so that the second costs little more than the wait on the first.
template <typename E, typename Out>
void rowSums(const E& a, Eigen::Index begin, Eigen::Index end, const double* const* in, size_t count,
             Out out) {
  if (count == 1) {
    for (Eigen::Index i = begin; i < end; ++i) out(0, i, rowSum(a, i, in[0]));
    return;
  }
  const double *x = in[0], *y = in[1];
  for (Eigen::Index i = begin; i < end; ++i) {
    double sx = 0, sy = 0;
    for (int p = a.outer[i]; p < a.outer[i + 1]; ++p) {
      const double v = double(a.value[p]);
      const Eigen::Index c = a.col(p, i);
      sx += v * x[c];
      sy += v * y[c];
    }
    out(0, i, sx);
    out(1, i, sy);
  }
}

// c = P^T r, entry I summed from 0 over the rows j of P in increasing order,
// r_j = residual(j).
template <typename R>
void restrictRows(const Matrix& P, Eigen::VectorXd& c, R residual) {
  c.setZero(P.cols());
  for (Eigen::Index j = 0; j < P.rows(); ++j) {
    const double r = residual(j);
    for (Matrix::InnerIterator it(P, j); it; ++it) c[it.col()] += it.value() * r;
  }
}

// P's entries as rowSum reads them.
Entries<double, int> entriesOf(const Matrix& P) {
  return {P.rows(), P.outerIndexPtr(), P.valuePtr(), P.innerIndexPtr()};
}

// A row-major sparse matrix under construction: rows appended in order.
struct Rows {
  std::vector<int> outer{0}, inner;
  std::vector<double> value;
  void endRow() { outer.push_back(int(inner.size())); }
};

// The matrix whose rows are those of `parts`, one after the other. Each part
// is copied to its own place on the pool and released once copied, so that
// the parts and the matrix are not all held at once.
Matrix toMatrix(std::vector<Rows>&& parts, Eigen::Index cols) {
  std::vector<Eigen::Index> firstRow{0}, firstEntry{0};
  for (const Rows& r : parts) {
    firstRow.push_back(firstRow.back() + Eigen::Index(r.outer.size() - 1));
    firstEntry.push_back(firstEntry.back() + Eigen::Index(r.inner.size()));
  }
  Matrix M(firstRow.back(), cols);
  M.resizeNonZeros(firstEntry.back());
  runTasks(parts.size(), [&](size_t k) {
    Rows r = std::move(parts[k]);
    int* outer = M.outerIndexPtr() + firstRow[k];
    for (size_t i = 0; i + 1 < r.outer.size(); ++i) outer[i] = int(firstEntry[k]) + r.outer[i];
    std::copy(r.inner.begin(), r.inner.end(), M.innerIndexPtr() + firstEntry[k]);
    std::copy(r.value.begin(), r.value.end(), M.valuePtr() + firstEntry[k]);
  });
  M.outerIndexPtr()[firstRow.back()] = int(firstEntry.back());
  return M;
}

// One row of a sparse product, accumulated over the columns it touches in
// the order the terms come (an entry starts from its first term, so nothing
// is zeroed between rows). Columns are emitted in increasing order.
//
// Its two arrays span every column but a thread's rows touch few of them:
// they are taken from the allocator unwritten (the marks zeroed by calloc,
// which large blocks get as untouched zero pages), so only the pages of the
// columns the rows touch become resident, not the whole width once a thread.
class RowAccumulator {
 public:
  explicit RowAccumulator(Eigen::Index cols)
      : value_(static_cast<double*>(std::malloc(sizeof(double) * size_t(std::max<Eigen::Index>(cols, 1))))),
        mark_(static_cast<unsigned*>(std::calloc(size_t(std::max<Eigen::Index>(cols, 1)), sizeof(unsigned)))),
        width_(size_t(cols)) {
    if (!value_ || !mark_) throw std::bad_alloc();
  }
  void add(int col, double term) {
    if (mark_[size_t(col)] != stamp_) {
      mark_[size_t(col)] = stamp_;
      value_[size_t(col)] = term;
      cols_.push_back(col);
    } else {
      value_[size_t(col)] += term;
    }
  }
  // Appends the row to `out` with f(col, sum) as each entry's value, and
  // starts a new row.
  template <typename F>
  void emit(Rows& out, F f) {
    std::sort(cols_.begin(), cols_.end());
    for (int c : cols_) {
      out.inner.push_back(c);
      out.value.push_back(f(c, value_[size_t(c)]));
    }
    out.endRow();
    cols_.clear();
    if (++stamp_ == 0) {  // the stamps wrapped: forget every mark
      std::fill(mark_.get(), mark_.get() + width_, 0u);
      stamp_ = 1;
    }
  }

 private:
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<double[], Free> value_;
  std::unique_ptr<unsigned[], Free> mark_;
  size_t width_;
  std::vector<int> cols_;
  unsigned stamp_ = 1;
};

// The part of a product of n rows that holds row j: rows are cut into parts of
// grain::kMultigridProductRows, the last one taking the remainder.
size_t productPart(Eigen::Index j, size_t parts) {
  return std::min(size_t(j) / grain::kMultigridProductRows, parts - 1);
}

// Rows 0 .. n - 1 of a product whose rows are independent of each other, in
// the parts productPart cuts: rows(begin, end, out, acc) appends rows begin
// .. end - 1 to `out`. The parts are formed on the pool, each thread taking
// them one at a time from a shared counter with one accumulator of `cols`
// columns (made when it takes its first), so every entry is the same sum
// whatever the thread count.
template <typename F>
std::vector<Rows> rowsOfProduct(Eigen::Index n, Eigen::Index cols, F rows) {
  const size_t g = grain::kMultigridProductRows, count = std::max<size_t>(1, size_t(n) / g);
  std::vector<Rows> parts(count);
  std::atomic<size_t> next{0};
  runTasks(std::min<size_t>(threadCount(), count), [&](size_t) {
    std::optional<RowAccumulator> acc;
    takeInRuns(next, count, 1, [&](size_t k) {
      if (!acc) acc.emplace(cols);
      rows(Eigen::Index(k * g), k + 1 == count ? n : Eigen::Index((k + 1) * g), parts[k], *acc);
    });
  });
  return parts;
}

// P = T - omega * (D^-1 A) T, T(i, agg[i]) = 1: row i of (D^-1 A) T sums
// invDiag[i] * a_ik over the k of row i in increasing order, per aggregate
// of k; T's entry, 1 or 0, then loses omega times that sum. A's entries are
// read as Entries (its compact forms or its own arrays: the same values).
template <typename E>
Matrix smoothedProlongation(const E& a, const Eigen::VectorXd& invDiag, const std::vector<Eigen::Index>& agg,
                            Eigen::Index nc, double omega) {
  return toMatrix(
      rowsOfProduct(a.rows, nc,
                    [&](Eigen::Index begin, Eigen::Index end, Rows& P, RowAccumulator& acc) {
                      const size_t bound = size_t(a.outer[end] - a.outer[begin]);
                      P.inner.reserve(bound);
                      P.value.reserve(bound);
                      for (Eigen::Index i = begin; i < end; ++i) {
                        for (int q = a.outer[i]; q < a.outer[i + 1]; ++q)
                          acc.add(int(agg[size_t(a.col(q, i))]), double(a.value[q]) * invDiag[i]);
                        const int own = int(agg[size_t(i)]);
                        acc.emit(P, [&](int c, double sum) { return (c == own ? 1.0 : 0.0) - omega * sum; });
                      }
                    }),
      nc);
}

// P^T (A P): entry (I, J) sums P(j, I) (A P)(j, J) over j in increasing
// order, and (A P)(j, J) sums P(k, J) a_jk over the k of row j of A in
// increasing order.
template <typename E>
Matrix galerkinProduct(const E& a, const Matrix& P) {
  const Eigen::Index n = a.rows, nc = P.cols();
  std::vector<Rows> AP =
      rowsOfProduct(n, nc, [&](Eigen::Index begin, Eigen::Index end, Rows& out, RowAccumulator& acc) {
        // A row has at most as many entries as its terms: reserved (untouched
        // pages cost no memory), the rows grow without a copy.
        size_t bound = 0;
        const int* pOuter = P.outerIndexPtr();
        for (Eigen::Index j = begin; j < end; ++j)
          for (int q = a.outer[j]; q < a.outer[j + 1]; ++q) {
            const Eigen::Index k = a.col(q, j);
            bound += size_t(pOuter[k + 1] - pOuter[k]);
          }
        out.inner.reserve(bound);
        out.value.reserve(bound);
        out.outer.reserve(size_t(end - begin) + 1);
        for (Eigen::Index j = begin; j < end; ++j) {
          for (int q = a.outer[j]; q < a.outer[j + 1]; ++q) {
            const double value = double(a.value[q]);
            for (Matrix::InnerIterator p(P, a.col(q, j)); p; ++p) acc.add(int(p.col()), p.value() * value);
          }
          acc.emit(out, [](int, double sum) { return sum; });
        }
      });
  // P^T by rows: the rows of each column of P, in increasing order. Their
  // values are read from P's rows (a handful of entries each), not copied.
  std::vector<int> ptOuter(size_t(nc) + 1, 0), ptInner(size_t(P.nonZeros()));
  for (Eigen::Index k = 0; k < P.nonZeros(); ++k) ++ptOuter[size_t(P.innerIndexPtr()[k]) + 1];
  for (size_t c = 0; c < size_t(nc); ++c) ptOuter[c + 1] += ptOuter[c];
  std::vector<int> fill(ptOuter.begin(), ptOuter.end() - 1);
  for (Eigen::Index j = 0; j < n; ++j)
    for (Matrix::InnerIterator p(P, j); p; ++p) ptInner[size_t(fill[size_t(p.col())]++)] = int(j);
  std::vector<int>().swap(fill);
  const int* pOuter = P.outerIndexPtr();
  const int* pInner = P.innerIndexPtr();
  const double* pValue = P.valuePtr();
  std::vector<Rows> PtAP =
      rowsOfProduct(nc, nc, [&](Eigen::Index begin, Eigen::Index end, Rows& out, RowAccumulator& acc) {
        for (Eigen::Index I = begin; I < end; ++I) {
          for (int q = ptOuter[size_t(I)]; q < ptOuter[size_t(I) + 1]; ++q) {
            const int j = ptInner[size_t(q)];
            const int* at = std::find(pInner + pOuter[j], pInner + pOuter[j + 1], int(I));
            const double r = pValue[at - pInner];
            const size_t k = productPart(j, AP.size());
            const Rows& part = AP[k];
            const int row = j - int(k * grain::kMultigridProductRows);
            for (int t = part.outer[size_t(row)]; t < part.outer[size_t(row) + 1]; ++t)
              acc.add(part.inner[size_t(t)], part.value[size_t(t)] * r);
          }
          acc.emit(out, [](int, double sum) { return sum; });
        }
      });
  // A P and P^T are done with before the coarse matrix is copied out.
  std::vector<Rows>().swap(AP);
  std::vector<int>().swap(ptInner);
  return toMatrix(std::move(PtAP), nc);
}

// A's values as 16-bit integers when every one of them is one to the bit
// (a graph Laplacian's degrees and -1s), else nothing: the cycle reads a
// quarter of the bytes for the same products.
std::vector<int16_t> smallIntegerValues(const Matrix& A) {
  std::vector<int16_t> small(size_t(A.nonZeros()));
  const double* value = A.valuePtr();
  for (size_t p = 0; p < small.size(); ++p) {
    const double v = value[p];
    if (!(v >= -32768.0 && v <= 32767.0)) return {};
    small[p] = int16_t(v);
    const double back = double(small[p]);
    if (std::memcmp(&back, &v, sizeof v) != 0) return {};  // a fraction, or -0
  }
  return small;
}

// Each entry's column as its offset from its row when every one fits in
// int16 (a matrix whose unknowns are numbered so that neighbours are near),
// else nothing.
std::vector<int16_t> nearColumnOffsets(const Matrix& A) {
  std::vector<int16_t> near(size_t(A.nonZeros()));
  for (Eigen::Index i = 0; i < A.rows(); ++i)
    for (int p = A.outerIndexPtr()[i]; p < A.outerIndexPtr()[i + 1]; ++p) {
      const Eigen::Index offset = A.innerIndexPtr()[p] - i;
      if (offset < -32768 || offset > 32767) return {};
      near[size_t(p)] = int16_t(offset);
    }
  return near;
}

// The conjugate gradient's vector steps, in chunks of
// grain::kMultigridVectorEntries entries on the pool. A sum is formed per
// chunk in four interleaved partial sums from 0, combined as (s0 + s1) +
// (s2 + s3), and the chunks' sums are added from 0 in chunk order: the same
// bits whatever the thread count, and for a lone solve as for one of a pair.
double dot(const Eigen::VectorXd& x, const Eigen::VectorXd& y) {
  const size_t n = size_t(x.size()), g = grain::kMultigridVectorEntries;
  std::vector<double> part(std::max<size_t>(1, n / g));
  forChunks(n, g, [&](size_t begin, size_t end) {
    double s[4] = {0, 0, 0, 0};
    size_t i = begin;
    for (; i + 4 <= end; i += 4)
      for (size_t k = 0; k < 4; ++k) s[k] += x[Eigen::Index(i + k)] * y[Eigen::Index(i + k)];
    for (size_t k = 0; i < end; ++i, ++k) s[k] += x[Eigen::Index(i)] * y[Eigen::Index(i)];
    part[begin / g] = (s[0] + s[1]) + (s[2] + s[3]);
  });
  double sum = 0;
  for (double p : part) sum += p;
  return sum;
}

// f(segment) for consecutive segments [begin, end) of n entries, side by
// side: for steps whose every entry is its own (x += alpha p).
template <typename F>
void inSegments(Eigen::Index n, F f) {
  forChunks(size_t(n), grain::kMultigridVectorEntries,
            [&](size_t begin, size_t end) { f(Eigen::Index(begin), Eigen::Index(end - begin)); });
}

}  // namespace

Eigen::Index AmgHierarchy::aggregate(const Matrix& A, std::vector<Eigen::Index>& agg) {
  return aggregateStrong(A, A.diagonal(), agg);
}

void AmgHierarchy::build(const Matrix& A) {
  Matrix copy(A);
  build(std::move(copy));
}

void AmgHierarchy::build(Matrix&& A) {
  levels_.clear();
  levels_.emplace_back();
  levels_.back().A.swap(A);
  std::vector<Eigen::Index> agg;
  for (;;) {
    Level& L = levels_.back();
    L.A.makeCompressed();
    const Eigen::Index n = L.A.rows();
    L.rows = n;
    L.cols = L.A.cols();
    Eigen::VectorXd diag = L.A.diagonal();
    L.invDiag = diag.cwiseInverse();
    if (n <= kAmgCoarsest) break;
    const Eigen::Index nc = aggregateStrong(L.A, diag, agg);
    if (nc * 10 > n * 9) break;  // no longer shrinking: solve this level directly
    diag.resize(0);              // the aggregation's only: not held through the products
    // The compact entries the sweeps read (the coarsest level has none),
    // made before the products, which read them too: with both, the
    // matrix's own values and columns go (12 bytes an entry), so that the
    // finest level's products do not hold them beside their temporaries.
    // The values and the columns of a large level are read on two threads.
    bothOf(
        size_t(L.A.nonZeros()) >= grain::kMultigridEntries, [&] { L.smallValues = smallIntegerValues(L.A); },
        [&] { L.nearColumns = nearColumnOffsets(L.A); });
    if (!L.smallValues.empty() && !L.nearColumns.empty()) {
      L.outer.assign(L.A.outerIndexPtr(), L.A.outerIndexPtr() + n + 1);
      Matrix().swap(L.A);  // assigning would keep the storage
    }
    Matrix P, Ac;
    L.withEntries([&](const auto& a) {
      // omega = 4 / (3 rho) with rho >= the spectral radius of D^-1 A
      // (Gershgorin), the damping that best smooths the highest modes.
      double rho = 0;
      for (Eigen::Index i = 0; i < n; ++i) {
        double s = 0;
        for (int q = a.outer[i]; q < a.outer[i + 1]; ++q) s += std::fabs(double(a.value[q]));
        rho = std::max(rho, s * L.invDiag[i]);
      }
      const double omega = 4.0 / (3.0 * rho);
      P = smoothedProlongation(a, L.invDiag, agg, nc, omega);
      Ac = galerkinProduct(a, P);
    });
    L.P.swap(P);
    levels_.emplace_back();
    levels_.back().A.swap(Ac);
  }
  coarse_.compute(Eigen::SparseMatrix<double>(levels_.back().A));
}

AmgHierarchy::Matrix AmgHierarchy::levelMatrix(size_t level) const {
  const Level& L = levels_[level];
  if (L.outer.empty()) return L.A;
  // Rebuilt from the compact forms, which hold every value and column to the bit.
  Matrix A(L.rows, L.cols);
  A.resizeNonZeros(Eigen::Index(L.smallValues.size()));
  std::copy(L.outer.begin(), L.outer.end(), A.outerIndexPtr());
  for (Eigen::Index i = 0; i < L.rows; ++i)
    for (int p = L.outer[size_t(i)]; p < L.outer[size_t(i) + 1]; ++p) {
      A.innerIndexPtr()[p] = int(i + L.nearColumns[size_t(p)]);
      A.valuePtr()[p] = double(L.smallValues[size_t(p)]);
    }
  return A;
}

// The members of a solve: one thread, or two stepping through the same
// program. meet() returns once every member has called it, and what each
// wrote before it is then visible to the other. A member that fails breaks
// the crew (breakOff()); a member waiting in meet() then, or arriving there
// after, throws Broken instead of waiting for it.
class AmgHierarchy::Crew {
 public:
  struct Broken {};
  explicit Crew(unsigned size) : size_(size) {}
  unsigned size() const { return size_; }
  void meet() {
    if (size_ == 1) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (++arrived_ == size_) {
      arrived_ = 0;
      ++generation_;
      met_.notify_all();
      return;
    }
    const unsigned generation = generation_;
    met_.wait(lock, [&] { return generation_ != generation || broken_; });
    if (generation_ == generation) throw Broken{};
  }
  void breakOff() {
    std::lock_guard<std::mutex> lock(mutex_);
    broken_ = true;
    met_.notify_all();
  }
  // The lanes a member's share of a product covers, in lane order, into
  // `which`; returns their number: when `shared`, every active lane,
  // otherwise the member's own lane if active.
  size_t lanesOf(Lane* lanes, unsigned member, bool shared, Lane** which) const;
  // Calls f(begin, end, in, out, count) for the rows of an n-row product
  // over the active lanes' vectors (in[k] = input(lane), out[k] =
  // output(lane)): when `shared`, each member takes its half of the rows
  // for every active lane, between two meetings (the inputs complete before
  // it, the outputs after); otherwise each member takes every row of its own
  // lane.
  template <typename In, typename Outp, typename F>
  void rows(Lane* lanes, unsigned member, Eigen::Index n, bool shared, In input, Outp output, F f);

 private:
  const unsigned size_;
  std::mutex mutex_;
  std::condition_variable met_;
  unsigned arrived_ = 0, generation_ = 0;
  bool broken_ = false;
};

// One right-hand side of a solve, or of a lone cycle: whether it still
// iterates, its cycle's input and work vectors, and its conjugate gradient.
struct AmgHierarchy::Lane {
  bool active = false;
  const Eigen::VectorXd* rhs = nullptr;  // the cycle's right-hand side
  Workspace* work = nullptr;
  Workspace ownWork;
  const Eigen::VectorXd* b = nullptr;
  Eigen::VectorXd* x = nullptr;
  Eigen::VectorXd residual, p, tmp;
  // A p. A lane whose finest level's products are shared keeps it in that
  // level's b - A x of the cycle: each is used up before the other is
  // formed (a meeting lies between), so one vector serves both.
  Eigen::VectorXd& product() { return work->r[0].size() ? work->r[0] : tmp; }
  double rhsNorm2 = 0, threshold = 0, absNew = 0, residualNorm2 = 0;
  unsigned i = 0;
  Solve out;
  // Counts the steps, when set; startNorm2 is residualNorm2 before the first.
  const WorkPiece* steps = nullptr;
  double startNorm2 = 0;
  void finish() {
    out.iterations = i;
    out.error = std::sqrt(residualNorm2 / rhsNorm2);
    active = false;
    if (steps) steps->setTotal(i);
  }
  // One more step counted, and the total revised: the residual falls about
  // geometrically, so the steps left are those its fall so far would take.
  void counted(unsigned maxIterations) {
    if (!steps) return;
    steps->add();
    const double fallen = std::log(startNorm2 / residualNorm2), left = std::log(residualNorm2 / threshold);
    double estimate = maxIterations;
    if (fallen > 0 && left > 0) estimate = std::min(estimate, i + std::ceil(i * left / fallen));
    steps->setTotal(std::max<uint64_t>(i + 1, uint64_t(estimate)));
  }
};

size_t AmgHierarchy::Crew::lanesOf(Lane* lanes, unsigned member, bool shared, Lane** which) const {
  size_t count = 0;
  for (unsigned k = 0; k < size_; ++k)
    if ((shared || k == member) && lanes[k].active) which[count++] = &lanes[k];
  return count;
}

template <typename In, typename Outp, typename F>
void AmgHierarchy::Crew::rows(Lane* lanes, unsigned member, Eigen::Index n, bool shared, In input,
                              Outp output, F f) {
  Lane* which[2];
  const double* in[2];
  double* out[2];
  const size_t count = lanesOf(lanes, member, shared, which);
  for (size_t k = 0; k < count; ++k) {
    in[k] = input(*which[k]);
    out[k] = output(*which[k]);
  }
  if (!shared) {
    if (count) f(Eigen::Index(0), n, in, out, count);
    return;
  }
  meet();
  if (count) f(member == 0 ? 0 : n / 2, member == 0 ? n / 2 : n, in, out, count);
  meet();
}

namespace {
// Whether the members of a crew of `members` share the products of a level
// of n unknowns.
bool sharedLevel(Eigen::Index n, unsigned members) {
  return members > 1 && size_t(n) >= grain::kMultigridSharedRows;
}
}  // namespace

void AmgHierarchy::prepare(Lane& lane, unsigned members) const {
  Workspace& w = *lane.work;
  w.x.resize(levels_.size());
  w.b.resize(levels_.size());
  w.r.resize(levels_.size());
  for (size_t l = 0; l < levels_.size(); ++l) {
    const Eigen::Index n = levels_[l].rows;
    w.x[l].resize(n);
    if (l > 0) w.b[l].resize(n);
    if (l + 1 < levels_.size() && sharedLevel(n, members)) w.r[l].resize(n);
  }
}

void AmgHierarchy::cycle(Lane* lanes, Crew& crew, unsigned member) const {
  const size_t last = levels_.size() - 1;
  Lane& own = lanes[member];
  // The right-hand side of a lane's cycle on level l.
  auto rhsOf = [](const Lane& lane, size_t l) -> const Eigen::VectorXd& {
    return l == 0 ? *lane.rhs : lane.work->b[l];
  };
  for (size_t l = 0; l < last; ++l) {
    const Level& L = levels_[l];
    const bool shared = sharedLevel(L.rows, crew.size());
    L.withEntries([&](const auto& a) {
      if (own.active) gaussSeidel<true>(a, L.invDiag, rhsOf(own, l), own.work->x[l]);
      if (!shared) {
        if (own.active) {
          const Eigen::VectorXd& rhs = rhsOf(own, l);
          const double* x = own.work->x[l].data();
          restrictRows(L.P, own.work->b[l + 1], [&](Eigen::Index j) { return rhs[j] - rowSum(a, j, x); });
        }
        return;
      }
      // b - A x in halves for both lanes, then each lane restricts its own.
      Lane* which[2];
      const double* rhs[2];
      for (size_t k = 0, count = crew.lanesOf(lanes, member, true, which); k < count; ++k)
        rhs[k] = rhsOf(*which[k], l).data();
      crew.rows(
          lanes, member, a.rows, true, [&](const Lane& lane) { return lane.work->x[l].data(); },
          [&](Lane& lane) { return lane.work->r[l].data(); },
          [&](Eigen::Index begin, Eigen::Index end, const double* const* in, double* const* out, size_t n) {
            rowSums(a, begin, end, in, n,
                    [&](size_t k, Eigen::Index i, double sum) { out[k][i] = rhs[k][i] - sum; });
          });
      if (own.active) {
        const Eigen::VectorXd& r = own.work->r[l];
        restrictRows(L.P, own.work->b[l + 1], [&](Eigen::Index j) { return r[j]; });
      }
    });
  }
  if (own.active) own.work->x[last] = coarse_.solve(rhsOf(own, last));
  for (size_t l = last; l-- > 0;) {
    const Level& L = levels_[l];
    const bool shared = sharedLevel(L.rows, crew.size());
    // x += P x_coarse.
    crew.rows(
        lanes, member, L.rows, shared, [&](const Lane& lane) { return lane.work->x[l + 1].data(); },
        [&](Lane& lane) { return lane.work->x[l].data(); },
        [&](Eigen::Index begin, Eigen::Index end, const double* const* in, double* const* out, size_t n) {
          rowSums(entriesOf(L.P), begin, end, in, n,
                  [&](size_t k, Eigen::Index i, double sum) { out[k][i] += sum; });
        });
    if (own.active)
      L.withEntries([&](const auto& a) { gaussSeidel<false>(a, L.invDiag, rhsOf(own, l), own.work->x[l]); });
  }
}

void AmgHierarchy::conjugateGradient(Lane* lanes, Crew& crew, unsigned member, double tolerance,
                                     unsigned maxIterations) const {
  // Preconditioned conjugate gradient on each lane (r: residual, z: the
  // cycle's result, p: the search direction, product() = A p).
  const Level& L = levels_.front();
  const Eigen::Index n = L.rows;
  const bool shared = sharedLevel(n, crew.size());
  Lane& own = lanes[member];
  // Whether a lane still iterates, asked by both members between two
  // meetings: no lane changes between them, so both get the same answer.
  auto anyActive = [&] {
    crew.meet();
    Lane* which[2];
    const bool any = crew.lanesOf(lanes, member, true, which) > 0;
    crew.meet();
    return any;
  };
  L.withEntries([&](const auto& a) {
    const double* x = own.x->data();
    for (Eigen::Index i = 0; i < n; ++i) own.residual[i] -= rowSum(a, i, x);  // b - A x
  });
  own.rhsNorm2 = dot(*own.b, *own.b);
  own.active = true;
  if (own.rhsNorm2 == 0) {
    own.x->setZero();
    own.active = false;
  } else {
    own.threshold = std::max(tolerance * tolerance * own.rhsNorm2, std::numeric_limits<double>::min());
    own.residualNorm2 = dot(own.residual, own.residual);
    own.startNorm2 = own.residualNorm2;
    if (own.residualNorm2 < own.threshold) own.finish();
  }
  if (!anyActive()) return;
  cycle(lanes, crew, member);
  if (own.active) {
    own.p = own.work->x[0];
    own.absNew = dot(own.residual, own.p);
    if (!(own.i < maxIterations)) own.finish();
  }
  for (;;) {
    if (!anyActive()) return;
    L.withEntries([&](const auto& a) {
      crew.rows(
          lanes, member, n, shared, [](const Lane& lane) { return lane.p.data(); },
          [](Lane& lane) { return lane.product().data(); },
          [&](Eigen::Index begin, Eigen::Index end, const double* const* in, double* const* out,
              size_t count) {
            rowSums(a, begin, end, in, count, [&](size_t k, Eigen::Index i, double sum) { out[k][i] = sum; });
          });
    });
    if (own.active) {
      const Eigen::VectorXd& ap = own.product();
      const double alpha = own.absNew / dot(own.p, ap);
      inSegments(n, [&](Eigen::Index i, Eigen::Index size) {
        own.x->segment(i, size) += alpha * own.p.segment(i, size);
        own.residual.segment(i, size) -= alpha * ap.segment(i, size);
      });
      own.residualNorm2 = dot(own.residual, own.residual);
      if (own.residualNorm2 < own.threshold) own.finish();
    }
    if (!anyActive()) return;
    cycle(lanes, crew, member);
    if (own.active) {
      const Eigen::VectorXd& z = own.work->x[0];
      const double absOld = own.absNew;
      own.absNew = dot(own.residual, z);
      const double beta = own.absNew / absOld;
      inSegments(n, [&](Eigen::Index i, Eigen::Index size) {
        own.p.segment(i, size) = z.segment(i, size) + beta * own.p.segment(i, size);
      });
      ++own.i;
      own.counted(maxIterations);
      if (!(own.i < maxIterations)) own.finish();
    }
  }
}

void AmgHierarchy::solveLanes(Lane* lanes, unsigned count, double tolerance, unsigned maxIterations) const {
  // Every vector a solve keeps is allocated as its member starts, before its
  // first meeting, after checking the sizes it is given; still, the
  // coarsest level's exact solve may take heap temporaries (Eigen does above
  // its stack limit). A member that fails
  // breaks the crew, so that the other leaves its meeting rather than waiting
  // for it, and the failure reaches the caller once both are done. Two lanes
  // share a crew only where they share products: below that each runs alone
  // with a crew of its own (the same steps, no meetings), side by side.
  const Eigen::Index n = levels_.front().rows;
  Crew together(2);
  // Member k of a crew of `members` sets up lane k, then solves: alone, its
  // own lane; in a crew, every lane (it reads another's only after meeting).
  auto member = [&](unsigned k, unsigned members) {
    Crew alone(1);
    Crew& crew = members == 1 ? alone : together;
    try {
      Lane& lane = lanes[k];
      if (lane.b->size() != n || lane.x->size() != n)
        throw std::invalid_argument("AmgHierarchy: a vector's size differs from the system's");
      lane.work = &lane.ownWork;
      lane.rhs = &lane.residual;
      prepare(lane, members);
      lane.residual = *lane.b;
      lane.p.resize(n);
      if (lane.work->r[0].size() == 0) lane.tmp.resize(n);
      conjugateGradient(members == 1 ? lanes + k : lanes, crew, members == 1 ? 0 : k, tolerance,
                        maxIterations);
    } catch (const Crew::Broken&) {
      // The other member failed: its exception reaches the caller.
    } catch (...) {
      crew.breakOff();
      throw;
    }
  };
  // The members of a crew wait for each other, so they need a worker that
  // starts at once; without one the lanes are solved apart, with the same
  // result.
  if (sharedLevel(n, count) && alongside([&] { member(1, 2); }, [&] { member(0, 2); })) return;
  if (count == 1) {
    member(0, 1);
    return;
  }
  bothOf(
      true, [&] { member(0, 1); }, [&] { member(1, 1); });
}

AmgHierarchy::Solve AmgHierarchy::solve(const Eigen::VectorXd& b, Eigen::VectorXd& x, double tolerance,
                                        unsigned maxIterations) const {
  Lane lane;
  lane.b = &b;
  lane.x = &x;
  solveLanes(&lane, 1, tolerance, maxIterations);
  return lane.out;
}

std::pair<AmgHierarchy::Solve, AmgHierarchy::Solve> AmgHierarchy::solvePair(
    const Eigen::VectorXd& b, Eigen::VectorXd& x, const Eigen::VectorXd& c, Eigen::VectorXd& y,
    double tolerance, unsigned maxIterations, const WorkPiece* steps) const {
  Lane lanes[2];
  lanes[0].b = &b;
  lanes[0].x = &x;
  lanes[0].steps = steps;
  lanes[1].b = &c;
  lanes[1].x = &y;
  solveLanes(lanes, 2, tolerance, maxIterations);
  return {lanes[0].out, lanes[1].out};
}

}  // namespace orv
