// linefinder._core: the image commands on numpy arrays. Every command of the
// command table runs through run(), by its name, with one value a parameter;
// COMMANDS gives the rows from which linefinder/__init__.py makes its
// functions' keywords, defaults, checks and docstrings. Everything here
// trusts what that layer passes, except the arrays themselves (the table
// checks the values once more).
//
// Every routine runs without the GIL, with the bitmaps and counters of its
// own thread: nothing here is shared between threads. The work is done on
// the caller's thread and, for a large picture when the call's thread budget
// allows it, on a second one that the routine starts and joins before it
// returns.
//
// A thread keeps its buffers between calls, as each of the batch tool's
// workers keeps its own: a loop of read, edges, lines and write then costs
// what the batch tool's work on the same pictures costs, instead of taking
// fresh memory from the kernel and faulting it in for every call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bitmap/Errors.hpp"
#include "bitmap/TBitmap.hpp"
#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "formats/PictureFile.hpp"
#include "lines/Hough.hpp"
#include "machine/BigBuffer.hpp"
#include "machine/Threads.hpp"

namespace py = pybind11;

namespace {

constexpr const char* kExpectedForm =
    "a uint8 array of shape (height, width, 3) in RGB order, (height, width, 4) RGBA "
    "or (height, width) grey";
constexpr const char* kExpectedFormOrMask =
    "a uint8 array of shape (height, width, 3) in RGB order, (height, width, 4) RGBA "
    "or (height, width) grey, or a bool (height, width) mask";

// Whether a call takes a bool mask, as edge detectors give them: its True
// pixels are the dark ones, the ones that vote.
enum class TMasks { Refused, Taken };

// A numpy picture as the conversion reads it: byte steps may be negative or
// zero, so any view of any array can be read in place.
struct TArrayPicture {
  enum TKind { Rgb, Grey, Mask };
  const std::uint8_t* data;
  int height, width;
  py::ssize_t rowStep, columnStep, channelStep;
  TKind kind;
};

// Anything numpy takes for an array (an ndarray as it is, a Pillow image,
// nested lists), without changing its dtype.
py::array AsArray(const py::object& image, TMasks masks = TMasks::Refused) {
  py::array array = py::array::ensure(image);
  if (!array) {
    PyErr_Clear();
    throw py::type_error(std::string("image must be ") +
                         (masks == TMasks::Taken ? kExpectedFormOrMask : kExpectedForm) + ", not " +
                         std::string(py::str(py::type::handle_of(image).attr("__name__"))));
  }
  return array;
}

// Checks the array's form; the caller keeps `array` alive while the picture
// is read. A third axis of one channel is grey (or a mask), as without it.
TArrayPicture Describe(const py::array& array, TMasks masks = TMasks::Refused) {
  const std::string expected = masks == TMasks::Taken ? kExpectedFormOrMask : kExpectedForm;
  const py::dtype dtype = array.dtype();
  const bool mask = masks == TMasks::Taken && dtype.kind() == 'b';
  if (!mask && (dtype.kind() != 'u' || dtype.itemsize() != 1))
    throw py::type_error("image must be " + expected + ", not an array of " +
                         dtype.attr("name").cast<std::string>());
  const py::ssize_t ndim = array.ndim();
  if (ndim != 2 && ndim != 3)
    throw py::value_error("image must be " + expected + ", not an array of " +
                          std::to_string(ndim) + " dimension" + (ndim == 1 ? "" : "s"));
  const py::ssize_t channels = ndim == 3 ? array.shape(2) : 1;
  if (mask ? channels != 1 : channels != 1 && channels != 3 && channels != 4)
    throw py::value_error("image must be " + expected + ", not " + (mask ? "a bool" : "an") +
                          " array with " + std::to_string(channels) + " channels");
  const py::ssize_t h = array.shape(0), w = array.shape(1);
  if (h < 1 || w < 1)
    throw py::value_error("image must have at least one row and one column, not " +
                          std::to_string(h) + " x " + std::to_string(w));
  if (h > INT_MAX || w > INT_MAX)
    throw py::value_error("image is too large: " + std::to_string(h) + " x " + std::to_string(w));
  return {static_cast<const std::uint8_t*>(array.data()),
          int(h),
          int(w),
          array.strides(0),
          array.strides(1),
          ndim == 3 ? array.strides(2) : 0,
          mask            ? TArrayPicture::Mask
          : channels == 1 ? TArrayPicture::Grey
                          : TArrayPicture::Rgb};
}

// Rows [first, last) of the array into the bitmap. The strides are template
// arguments in the layouts numpy makes by default, so those loops compile to
// plain byte shuffles; any other layout takes the general loop.
template <py::ssize_t Column, py::ssize_t Channel>
void CopyRows(const TArrayPicture& p, TBitmap& b, int first, int last) {
  const py::ssize_t cs = Column ? Column : p.columnStep;
  const py::ssize_t hs = Channel ? Channel : p.channelStep;
  for (int y = first; y < last; ++y) {
    std::uint8_t* out = b.ScanLine(y).data();
    const std::uint8_t* in = p.data + y * p.rowStep;
    for (int x = 0; x < p.width; ++x, in += cs, out += 3) {
      out[0] = in[2 * hs];
      out[1] = in[hs];
      out[2] = in[0];
    }
  }
}

void CopyGreyRows(const TArrayPicture& p, TBitmap& b, int first, int last) {
  for (int y = first; y < last; ++y) {
    std::uint8_t* out = b.ScanLine(y).data();
    const std::uint8_t* in = p.data + y * p.rowStep;
    for (int x = 0; x < p.width; ++x, in += p.columnStep, out += 3) out[0] = out[1] = out[2] = *in;
  }
}

// True pixels black on white. numpy's bools are bytes; any byte but 0 is
// True, as numpy reads a view that holds other values.
void CopyMaskRows(const TArrayPicture& p, TBitmap& b, int first, int last) {
  for (int y = first; y < last; ++y) {
    std::uint8_t* out = b.ScanLine(y).data();
    const std::uint8_t* in = p.data + y * p.rowStep;
    for (int x = 0; x < p.width; ++x, in += p.columnStep, out += 3)
      out[0] = out[1] = out[2] = *in ? 0 : 255;
  }
}

// What a thread keeps between calls: the picture an array is converted into,
// the command's result and, through the reuse, the large blocks that a call
// frees (the accumulator, a file's bytes, a decoded picture) for the next
// call to take again. They go when the thread ends.
struct TThreadBuffers {
  TBigBufferReuse reuse;  // first, so that it ends after the bitmaps
  TBitmap picture, result;
};

TThreadBuffers& ThreadBuffers() {
  thread_local TThreadBuffers buffers;
  return buffers;
}

// The array's pixels into b, already of the array's size. Without the GIL.
void CopyInto(const TArrayPicture& p, TBitmap& b) {
  ForRowBands(p.height, std::int64_t(p.width) * p.height, [&](int first, int last) {
    if (p.kind == TArrayPicture::Mask)
      CopyMaskRows(p, b, first, last);
    else if (p.kind == TArrayPicture::Grey)
      CopyGreyRows(p, b, first, last);
    else if (p.columnStep == 3 && p.channelStep == 1)
      CopyRows<3, 1>(p, b, first, last);
    else if (p.columnStep == 4 && p.channelStep == 1)
      CopyRows<4, 1>(p, b, first, last);
    else
      CopyRows<0, 0>(p, b, first, last);
  });
}

// The array as a picture, in b's buffer. Without the GIL.
const TBitmap& ToBitmap(const TArrayPicture& p, TBitmap& b) {
  b.SetSizeUninitialised(p.width, p.height);
  CopyInto(p, b);
  return b;
}

// Memory for the picture-sized arrays the routines return, kept by the thread
// that frees an array for the next ones, as the bitmaps' large blocks are.
// numpy's own memory for them is a fresh mapping each time under settings
// such as distributed's workers' MALLOC_TRIM_THRESHOLD_, faulted in 4 KB at
// a time. Blocks are whole huge pages; one serves any array from half its
// length up.
class TArrayBlocks {
public:
  static constexpr int kMost = 4;

  ~TArrayBlocks() {
    gone_ = true;
    for (const TBlock& b : kept_)
      if (b.start != nullptr) bigbuffer::Unmap(b.start, b.length);
  }

  // A block for `bytes` and its length. std::bad_alloc when none can be had.
  std::pair<void*, std::size_t> Take(std::size_t bytes) {
    for (TBlock& b : kept_)
      if (b.start != nullptr && b.length >= bytes && b.length / 2 <= bytes)
        return {std::exchange(b.start, nullptr), b.length};
    void* start = bigbuffer::MapHuge(bytes);
    if (start == nullptr) throw std::bad_alloc();
    return {start, bigbuffer::MappedLength(bytes)};
  }

  // On the thread that frees the array, which may not be the one that made it.
  static void Give(void* start, std::size_t length) {
    if (!gone_)
      for (TBlock& b : Mine().kept_)
        if (b.start == nullptr) {
          b = {start, length};
          return;
        }
    bigbuffer::Unmap(start, length);
  }

  static TArrayBlocks& Mine() {
    thread_local TArrayBlocks blocks;
    return blocks;
  }

private:
  struct TBlock {
    void* start = nullptr;
    std::size_t length = 0;
  };
  TBlock kept_[kMost];
  // Set once this thread's blocks have ended: an array freed after that, as
  // the thread ends, gives its block straight back to the kernel.
  static thread_local bool gone_;
};

thread_local bool TArrayBlocks::gone_ = false;

constexpr const char* kArrayBlock = "linefinder array block";

void FreeArrayBlock(PyObject* capsule) {
  void* start = PyCapsule_GetPointer(capsule, kArrayBlock);
  const auto length = reinterpret_cast<std::uintptr_t>(PyCapsule_GetContext(capsule));
  TArrayBlocks::Give(start, std::size_t(length));
}

// A new C-ordered array of the shape, its memory from TArrayBlocks when it is
// picture-sized. With the GIL.
template <typename T>
py::array_t<T> NewArray(std::vector<py::ssize_t> shape) {
  std::size_t bytes = sizeof(T);
  for (const py::ssize_t n : shape) bytes *= std::size_t(n);
  if (bytes < bigbuffer::kMapped) return py::array_t<T>(shape);
  const auto [start, length] = TArrayBlocks::Mine().Take(bytes);
  PyObject* capsule = PyCapsule_New(start, kArrayBlock, FreeArrayBlock);
  if (capsule == nullptr || PyCapsule_SetContext(capsule, reinterpret_cast<void*>(length)) != 0) {
    if (capsule == nullptr) TArrayBlocks::Give(start, length);
    Py_XDECREF(capsule);
    throw py::error_already_set();
  }
  std::vector<py::ssize_t> strides(shape.size(), py::ssize_t(sizeof(T)));
  for (std::size_t i = shape.size() - 1; i > 0; --i) strides[i - 1] = strides[i] * shape[i];
  return py::array_t<T>(shape, strides, static_cast<T*>(start),
                        py::reinterpret_steal<py::object>(capsule));
}

// The classes of linefinder._errors, looked up once per interpreter.
struct TErrorClasses {
  py::handle error, file, picture, overflow, range, memory;
};

TErrorClasses& ErrorClasses() {
  static TErrorClasses classes;
  return classes;
}

// The message as Python text; file names that aren't UTF-8 keep their
// bytes as os.fsdecode would.
void Raise(py::handle type, const char* message) {
  PyObject* text =
      PyUnicode_DecodeUTF8(message, Py_ssize_t(std::strlen(message)), "surrogateescape");
  if (text == nullptr) return;  // the decoding error stays set
  PyErr_SetObject(type.ptr(), text);
  Py_DECREF(text);
}

// The thread budget of one call, on the calling thread: 0 leaves the
// thread's own.
class TCallThreads {
public:
  explicit TCallThreads(int threads) {
    if (threads > 0) limit_.emplace(threads);
  }

private:
  std::optional<TThreadLimit> limit_;
};

// work() without the GIL, within the call's thread budget: the one way every
// routine here does its work. What work returns must need no GIL to be made
// or destroyed.
template <typename Work>
decltype(auto) Unlocked(int threads, Work&& work) {
  py::gil_scoped_release release;
  const TCallThreads limit(threads);
  return work();
}

// work(picture) on the array's picture, its form checked as `masks` says,
// without the GIL and within the call's thread budget. The picture points
// into the array, which is held until work returns.
template <typename Work>
decltype(auto) OnArray(const py::object& image, TMasks masks, int threads, Work&& work) {
  const py::array array = AsArray(image, masks);
  const TArrayPicture picture = Describe(array, masks);
  return Unlocked(threads, [&]() -> decltype(auto) { return work(picture); });
}

// A fresh C-ordered (height, width, 3) RGB array of the bitmap, copied within
// the call's thread budget. Called with the GIL, which it lets go while it
// copies.
py::array_t<std::uint8_t> ToArray(const TBitmap& b, int threads) {
  py::array_t<std::uint8_t> array =
      NewArray<std::uint8_t>({py::ssize_t(b.Height()), py::ssize_t(b.Width()), py::ssize_t(3)});
  std::uint8_t* data = array.mutable_data();
  const std::size_t rowBytes = 3 * std::size_t(b.Width());
  Unlocked(threads, [&] {
    ForRowBands(b.Height(), std::int64_t(b.Width()) * b.Height(), [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        const std::uint8_t* in = b.ScanLine(y).data();
        std::uint8_t* out = data + std::size_t(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; i += 3) {
          out[i] = in[i + 2];
          out[i + 1] = in[i + 1];
          out[i + 2] = in[i];
        }
      }
    });
  });
  return array;
}

py::array_t<std::uint8_t> Read(const std::string& path, int threads) {
  const TBitmap b = Unlocked(threads, [&] { return LoadPictureFile(path); });
  return ToArray(b, threads);
}

// The bytes of a file object, decoded as a file's; `source` names them in
// messages.
py::array_t<std::uint8_t> Decode(const py::bytes& data, const std::string& source, int threads) {
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
  const TBitmap b = Unlocked(threads, [&] {
    return DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes), std::size_t(size)}, source);
  });
  return ToArray(b, threads);
}

// A name whose suffix is that of a format not written, or a socket or block
// device, is refused before the picture is looked at, as the batch tool
// refuses it before any work.
void Write(const std::string& path, const py::object& image, int threads) {
  if (const std::string problem = WriteNameProblem(path); !problem.empty())
    throw EInvalidGraphic(problem);
  if (const std::string problem = OutputKindProblem(path); !problem.empty())
    throw EFileError(problem);
  OnArray(image, TMasks::Refused, threads, [&](const TArrayPicture& p) {
    // As the batch tool's outputs: whole or absent, and not flushed to the
    // disk before the rename, which would make a loop over many files wait on
    // it.
    PreparePictureFile(ToBitmap(p, ThreadBuffers().picture), path, TFlush::LeftToTheSystem)
        .Commit();
  });
}

// (step, degrees, distance, votes, start, end), the fields of linefinder.Line,
// with start and end None or (x, y), as the batch tool's JSON gives them.
using TPoint = std::optional<std::tuple<int, int>>;
using TLineTuple = std::tuple<int, double, int, int, TPoint, TPoint>;

std::vector<TLineTuple> LineTuples(int width, int height, const std::vector<THoughLine>& drawn) {
  const std::vector<THoughLineEnds> allEnds = LineEnds(width, height, drawn);
  std::vector<TLineTuple> lines;
  lines.reserve(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const THoughLine& l = drawn[i];
    const THoughLineEnds& ends = allEnds[i];
    TPoint start, end;
    if (ends.Painted) start.emplace(ends.From.X, ends.From.Y), end.emplace(ends.To.X, ends.To.Y);
    lines.emplace_back(l.Step, Degrees(l), l.Distance, l.Votes, start, end);
  }
  return lines;
}

// (start, end, length, pixels, step, degrees, distance, votes), the fields of
// linefinder.Segment, start and end (x, y) in the pixels of the picture the
// search ran on.
using TEnd = std::tuple<double, double>;
using TSegmentTuple = std::tuple<TEnd, TEnd, double, int, int, double, int, int>;

std::vector<TSegmentTuple> SegmentTuples(const std::vector<THoughSegment>& found) {
  std::vector<TSegmentTuple> segments;
  segments.reserve(found.size());
  for (const THoughSegment& s : found)
    segments.emplace_back(TEnd{s.X0, s.Y0}, TEnd{s.X1, s.Y1}, s.Length, s.Pixels, s.Step,
                          Degrees(THoughLine{s.Step, s.Distance, s.Votes}), s.Distance, s.Votes);
  return segments;
}

// The counts as a (1024, bins) array, and the distance of its first column.
py::tuple VotesArray(const THoughCounter& counter, THoughReach reach, int threads) {
  py::array_t<std::uint16_t> votes =
      NewArray<std::uint16_t>({py::ssize_t(kAngleSteps), py::ssize_t(reach.Bins)});
  std::uint16_t* out = votes.mutable_data();
  Unlocked(threads, [&] {
    for (int a = 0; a < counter.Rows(); ++a)
      std::copy(counter.Row(a).begin(), counter.Row(a).end(),
                out + std::size_t(a) * std::size_t(reach.Bins));
  });
  return py::make_tuple(std::move(votes), reach.Lowest);
}

// The table's command named `name`; ValueError when there is none.
const TCommandInfo& Command(const std::string& name) {
  const TCommandInfo* found = FindCommand(name);
  if (found == nullptr) throw py::value_error("no command " + name);
  return *found;
}

// The parameter `keyword` (Python's spelling) of the command; ValueError when
// it has none.
const TParameter& Parameter(const std::string& command, const std::string& keyword) {
  for (const TParameter& p : Command(command).parameters)
    if (ParameterKeyword(p) == keyword) return p;
  throw py::value_error(command + " has no parameter " + keyword);
}

// The value the chain's text gives the parameter, None when it gives none, so
// that the package reads a band through the batch tool's own rule.
std::optional<TValue> ParseText(const std::string& command, const std::string& keyword,
                                const std::string& text) {
  return ParseValue(Parameter(command, keyword), text);
}

// The value as the chain writes it ("80.15625:99.84375").
std::string ValueChainText(const std::string& command, const std::string& keyword, TValue value) {
  const TParameter& p = Parameter(command, keyword);
  if (const std::string problem = ValueProblem(p, value); !problem.empty())
    throw py::value_error(problem);
  return ValueText(p, value);
}

// The table's command `name` on the array's picture with `values`, one a
// parameter in its row's order (every fallback when empty). Returns the new
// picture; for lines (picture, the lines drawn as LineTuples), for segments
// (picture, the segments found as SegmentTuples); with `votes`,
// which only lines gives, the counts as voted, as VotesArray, instead. A
// command that works on the shown picture takes a mask, as the edge map a
// detector made of the picture.
//
// The picture is converted where the command reads it, the only copy made
// of it, into this thread's kept buffers, as is the command's result.
py::object Run(const std::string& name, const py::object& image, const TValues& values, int threads,
               bool votes) {
  const TCommandInfo& command = Command(name);
  const bool lines = command.kind == TCommandKind::Lines;
  const bool segments = command.kind == TCommandKind::Segments;
  if (votes && !lines) throw py::value_error(name + " gives no votes");
  const TValues given = values.empty() ? FallbackValues(command) : values;
  const TMasks masks = command.reads == TReads::Shown ? TMasks::Taken : TMasks::Refused;
  TThreadBuffers& buffers = ThreadBuffers();
  std::vector<THoughLine> drawn;
  std::vector<TLineTuple> lineTuples;
  std::vector<THoughSegment> found;
  THoughCounter counter;
  THoughReach reach{};
  try {
    OnArray(image, masks, threads, [&](const TArrayPicture& p) {
      // Refuses every distance of a picture whose counts could not fit
      // before the picture is converted.
      if (votes)
        reach = ReachFor(TDistances(given.at(command.IndexOf("distances"))), p.width, p.height);
      TCommandRun run{.values = given, .result = &buffers.result};
      run.loaded =
          run.shown = {p.width, p.height, [&p](TBitmap& b) { CopyInto(p, b); }, buffers.picture};
      if (votes)
        run.votes = &counter;
      else if (lines)
        run.lines = &drawn;
      else if (segments)
        run.segments = &found;
      RunCommand(command, run);
      if (lines && !votes) lineTuples = LineTuples(p.width, p.height, drawn);
    });
  } catch (const EIntOverflow&) {
    // As the batch tool says it: the threshold, and the range that works.
    if (command.kind != TCommandKind::Binarize) throw;
    Raise(ErrorClasses().overflow,
          ThresholdOverflowText(given.at(command.IndexOf("threshold"))).c_str());
    throw py::error_already_set();
  }
  if (votes) return VotesArray(counter, reach, threads);
  py::array_t<std::uint8_t> picture = ToArray(buffers.result, threads);
  if (segments) return py::make_tuple(std::move(picture), py::cast(SegmentTuples(found)));
  if (!lines) return picture;
  return py::make_tuple(std::move(picture), py::cast(std::move(lineTuples)));
}

// (degrees, confidence) of the picture's skew.
std::tuple<double, double> SkewArray(const py::object& image, int threads) {
  const TSkew skew = OnArray(image, TMasks::Refused, threads, [](const TArrayPicture& p) {
    return FindSkew(ToBitmap(p, ThreadBuffers().picture));
  });
  return {skew.Degrees, skew.Confidence};
}

// The picture turned clockwise by `degrees`, as deskew turns it by its skew.
py::array_t<std::uint8_t> StraightenArray(const py::object& image, double degrees, int threads) {
  TBitmap& result = ThreadBuffers().result;
  OnArray(image, TMasks::Refused, threads, [&](const TArrayPicture& p) {
    result = StraightenBy(ToBitmap(p, ThreadBuffers().picture), degrees);
  });
  return ToArray(result, threads);
}

// The array's conversion alone, masks taken as hough() takes them, for the
// benchmark's share of the conversion in a call.
void ConvertOnly(const py::object& image, int threads) {
  OnArray(image, TMasks::Taken, threads,
          [](const TArrayPicture& p) { ToBitmap(p, ThreadBuffers().picture); });
}

// The angle of every step, in radians, as the tables are made from it.
py::array_t<double> Angles() {
  py::array_t<double> angles(kAngleSteps);
  double* out = angles.mutable_data();
  for (int a = 0; a < kAngleSteps; ++a) out[a] = double(a * kAngleStep);
  return angles;
}

void TranslateCoreErrors(std::exception_ptr failure) {
  const TErrorClasses& c = ErrorClasses();
  try {
    std::rethrow_exception(failure);
  } catch (const EFileError& e) {
    Raise(c.file, e.what());
  } catch (const EInvalidGraphic& e) {
    Raise(c.picture, e.what());
  } catch (const EIntOverflow& e) {
    Raise(c.overflow, e.what());
  } catch (const ERangeError& e) {
    Raise(c.range, e.what());
  } catch (const EOutOfMemory& e) {
    Raise(c.memory, e.what());
  } catch (const std::bad_alloc& e) {
    Raise(c.memory, UserMessage(e).c_str());
  } catch (const Exception& e) {
    Raise(c.error, e.what());
  }
}

// A parameter's row as the package takes it: its Python keyword, what values
// it takes, its default as a caller writes it, its help, and its range as
// Python writes it: the words quoted as strings are ('designed' or 'all'), a
// whole number's no-limit word as None (in its help too), a band as a pair
// of degrees, which its help's FROM:TO becomes too.
py::dict ParameterRow(const TParameter& p) {
  std::vector<std::string> quoted;
  for (const char* word : p.words) quoted.push_back("'" + std::string(word) + "'");
  TParameter asPython = p;
  for (std::size_t i = 0; i < quoted.size(); ++i) asPython.words[i] = quoted[i].c_str();
  asPython.noLimit = nullptr;
  py::dict row;
  row["name"] = p.name;
  row["keyword"] = ParameterKeyword(p);
  row["least"] = p.least;
  row["most"] = p.most;
  row["words"] = py::tuple(py::cast(p.words));
  row["no_limit"] = p.noLimit != nullptr;
  row["help"] = p.help;
  switch (p.kind) {
    case TParameterKind::Choice:
      row["kind"] = "choice";
      row["default"] = ValueText(p, p.fallback);
      row["range"] = ValueRangeText(asPython);
      break;
    case TParameterKind::Whole:
      row["kind"] = "whole";
      row["default"] = p.noLimit != nullptr && p.fallback == kNoLimit
                           ? py::object(py::none())
                           : py::object(py::int_(p.fallback));
      row["range"] = (p.noLimit != nullptr ? "None or " : "") + ValueRangeText(asPython);
      if (p.noLimit != nullptr)
        row["help"] = std::regex_replace(
            p.help, std::regex(std::string(R"(\b)") + p.noLimit + R"(\b)"), "None");
      break;
    case TParameterKind::Band: {
      static const std::regex chainBand(R"(([0-9]+(\.[0-9]+)?|FROM):([0-9]+(\.[0-9]+)?|TO))");
      row["kind"] = "band";
      // A band's ends as its first and last steps' exact angles, which read
      // back as the same steps.
      const THoughBand band = BandOf(p.fallback);
      row["default"] = band.Every()
                           ? py::object(py::none())
                           : py::object(py::make_tuple(Degrees(THoughLine{band.First, 0, 0}),
                                                       Degrees(THoughLine{band.Last, 0, 0})));
      row["help"] = std::regex_replace(p.help, chainBand, "($1, $3)");
      row["range"] =
          "None (every angle) or a pair (FROM, TO) of real numbers of degrees from 0 to 180 "
          "holding a step's angle (a multiple of 180 / 1024)";
      break;
    }
  }
  return row;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled half of linefinder; use the linefinder package instead.";
  const py::module_ errors = py::module_::import("linefinder._errors");
  TErrorClasses& c = ErrorClasses();
  // The module object holds the references for the interpreter's lifetime.
  m.attr("_errors") = errors;
  c.error = errors.attr("Error");
  c.file = errors.attr("FileError");
  c.picture = errors.attr("InvalidPictureError");
  c.overflow = errors.attr("IntOverflowError");
  c.range = errors.attr("RangeError");
  c.memory = errors.attr("OutOfMemoryError");
  py::register_exception_translator(TranslateCoreErrors);

  m.def("read", &Read, py::arg("path"), py::arg("threads"));
  m.def("decode", &Decode, py::arg("data"), py::arg("source"), py::arg("threads"));
  m.def("write", &Write, py::arg("path"), py::arg("image"), py::arg("threads"));
  m.def("run", &Run, py::arg("command"), py::arg("image"), py::arg("values"), py::arg("threads"),
        py::arg("votes") = false);
  m.def("skew", &SkewArray, py::arg("image"), py::arg("threads"));
  m.def("straighten", &StraightenArray, py::arg("image"), py::arg("degrees"), py::arg("threads"));
  m.def("angles", &Angles);
  m.def("parse_value", &ParseText, py::arg("command"), py::arg("keyword"), py::arg("text"));
  m.def("value_text", &ValueChainText, py::arg("command"), py::arg("keyword"), py::arg("value"));
  m.def("convert_only", &ConvertOnly, py::arg("image"), py::arg("threads"));
  // Every command, in the table's order, with the rows of its parameters, so
  // that the package's keywords, defaults, checks and docstrings are the
  // batch tool's.
  py::dict commands;
  for (const TCommandInfo& command : CommandTable()) {
    py::list rows;
    for (const TParameter& p : command.parameters) rows.append(ParameterRow(p));
    commands[command.name] = py::tuple(rows);
  }
  m.attr("COMMANDS") = commands;
  // The budget a call may give, as the batch tool's --jobs.
  const TParameter threads{"threads", TParameterKind::Whole, 1, kMostThreads, {}, 0, 0, false, ""};
  m.attr("THREADS_RANGE") = ValueRangeText(threads);
  m.attr("LARGEST_SKEW") = kLargestSkew;
  m.attr("LARGEST_SAFE_THRESHOLD") = kLargestSafeThreshold;
  m.attr("ANGLE_STEPS") = kAngleSteps;
  m.attr("NO_LIMIT") = kNoLimit;
  m.attr("DISTANCE_BINS") = kDistanceBins;
  m.attr("DISTANCE_OFFSET") = kDistanceOffset;
  m.attr("USABLE_CORES") = UsableCores();
  m.attr("MOST_THREADS") = kMostThreads;
  m.attr("VERSION") = LINEFINDER_VERSION;
}
