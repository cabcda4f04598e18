// The emulated PC serial machine: the COM ports (each a UART and the line side behind it), the
// interrupt lines to the 8259, the vectors, and the hardware thread that runs the line side.
// The chips themselves are in uart.cpp, pic.cpp and processor.cpp.
#include "platform/serial/machine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"
#include "platform/serial/pic.h"
#include "platform/serial/processor.h"
#include "platform/serial/registers.h"
#include "platform/serial/uart.h"

namespace platform::serial {
namespace {

constexpr int kComs = kComCount;
// How far an emulated line may run ahead of real time. The hardware thread wakes when half of it
// is used up, so a steady stream costs it about one wake-up per four milliseconds.
constexpr int64_t kLineSlackNs = 8'000'000;
// How often a host device's modem inputs are read while nothing else happens, and how often a
// hung-up pseudo-terminal is looked at for its other side coming back.
constexpr int64_t kModemPollMs = 20;
constexpr int64_t kQuietPollMs = 100;
// How long finished bytes may wait in the wire before the hardware thread writes them out.
constexpr int64_t kWireHoldNs = kLineSlackNs / 2;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One COM port: the chip, and the line side behind it.
struct Port {
  int com = 0;
  uint16_t base = 0;
  int irq = 0;
  Uart chip;
  std::shared_ptr<LineDevice> dev;
  bool devTried = false;
  // Counts the devices taken over, so that what a poll reported on an earlier device (whose
  // descriptor number a new one may have been given meanwhile) is not applied to the new one.
  uint32_t devGen = 0;
  LineFormat told;
  bool configured = false;
  std::array<uint8_t, 256> in{};
  int inPos = 0, inLen = 0;
  int64_t txFreeAt = 0, rxFreeAt = 0;  // when the emulated line is free again (ns)
  bool txWaitsForDevice = false;       // the device refused the last bytes
  // Bytes the transmitter has finished, on their way to a device with a descriptor: written in
  // one go by the hardware thread, or by the program before it waits.
  std::array<uint8_t, 64> wire{};
  int wireLen = 0;
  int64_t wireSince = 0;
  int64_t lastModemPoll = 0;

  void PowerOn() {
    chip.PowerOn();
    configured = false;
    inPos = inLen = 0;
    txFreeAt = rxFreeAt = 0;
    txWaitsForDevice = false;
    lastModemPoll = 0;
    wireLen = 0;
  }

  bool Present() const { return dev != nullptr; }
  // Whether the line keeps its rate: decided when the device is taken over, so that the
  // hardware thread never looks at the clock in force. Under a test clock no line is paced:
  // the program's waits then take no real time, and a paced line would fall behind them.
  bool paced = false;
  bool Paced() const { return dev && paced; }
  // The UART's interrupt output as it reaches the bus.
  bool IrqOut() const { return Present() && chip.InterruptOut(); }
};

struct Machine {
  std::mutex hw;  // all of the state below
  std::array<Port, kComs> uarts;
  std::array<std::string, kComs> settings;
  std::array<std::shared_ptr<LineDevice>, kComs> attached;
  InterruptController pic;
  std::array<InterruptHandler, 256> vectors{};
  Processor cpu;

  // the hardware thread
  std::thread thread;
  std::thread::id threadId{};
  int eventFd = -1;
  std::atomic<bool> kicked{false};
  bool flushArmed = false;  // the hardware thread knows that a wire holds bytes
  // The program waits for input: what the transmitters finish goes out at once, since nothing
  // more comes from the program to batch it with (the echo of a typed key).
  bool programWaits = false;
  // When the hardware thread's poll ends at the latest (ns); far in the future for no limit.
  int64_t threadWakeAt = 0;
  bool stop = false;

  Machine() {
    for (int i = 0; i < kComs; ++i) {
      uarts[i].com = i + 1;
      uarts[i].base = kComWiring[i].base;
      uarts[i].irq = kComWiring[i].irq;
    }
    DefaultVectors();
  }

  ~Machine() {
    {
      std::lock_guard<std::mutex> lk(hw);
      stop = true;
      // What is still in a transmitter goes out, as the hardware would finish it.
      for (Port& u : uarts) FinishTransmit(u);
    }
    if (thread.joinable()) {
      Kick();
      thread.join();
    }
    if (eventFd >= 0) close(eventFd);
  }

  void DefaultVectors() {
    vectors.fill(nullptr);
    for (int n = 0; n < kPicLines; ++n) vectors[VectorOfIrq(n)] = &UnclaimedInterrupt;
  }

  void FinishTransmit(Port& u) {
    if (!u.dev) return;
    Flush(u);
    for (int i = 0; i < 2 && u.chip.ShiftFull(); ++i) {
      if (!u.dev->Write(u.chip.ShiftByte())) return;
      u.chip.ShiftSent();
    }
  }

  bool OnHardwareThread() const { return std::this_thread::get_id() == threadId; }

  // Wakes the hardware thread unless it will be up by deadline (ns) anyway.
  void KickBy(int64_t deadline) {
    if (deadline < threadWakeAt) Kick();
  }

  void Kick() {
    if (eventFd < 0 || OnHardwareThread()) return;
    if (kicked.exchange(true)) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
  }

  void StartThreadLocked() {
    if (thread.joinable()) return;
    eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd < 0) return;
    thread = std::thread([this] { Run(); });
    threadId = thread.get_id();  // under the lock, before the thread can look at it
  }

  // ---- line side ----

  void EnsureDevice(Port& u) {
    if (u.devTried) return;
    u.devTried = true;
    ++u.devGen;
    const int i = u.com - 1;
    if (attached[i]) {
      u.dev = attached[i];
    } else {
      std::string s = settings[i];
      if (s.empty()) s = UnsetLineSetting(u.com);
      if (s.empty()) s = "/dev/ttyS" + std::to_string(i);
      u.dev = OpenLine(s);
    }
    if (!u.dev) return;
    u.paced = u.dev->Paced() && !GetClock().IsTestClock();
    ReadInputs(u, false);
    // A modem line keeps what the BBS left on it (DTR up for a caller on the line): the UART's
    // modem control register starts from the device, as a real UART keeps its state between
    // programs.
    bool dtr = false, rts = false;
    if (u.dev->CurrentOutputs(dtr, rts)) {
      u.chip.TakeOutputs(dtr, rts);
    } else {
      u.dev->SetOutputs(u.chip.Dtr(), u.chip.Rts());
    }
    if (u.dev->Fd() >= 0 || u.dev->Paced()) StartThreadLocked();
  }

  void Reconfigure(Port& u) {
    if (!u.dev) return;
    const LineFormat f = u.chip.Format();
    if (u.configured && f.rate == u.told.rate && f.dataBits == u.told.dataBits &&
        f.stopBits == u.told.stopBits && f.parity == u.told.parity)
      return;
    u.told = f;
    u.configured = true;
    u.dev->Configure(f);
  }

  void ReadInputs(Port& u, bool deltas) {
    u.chip.SetModemInputs(u.dev ? u.dev->Inputs() : ModemInputs{}, deltas);
  }

  // The shift register's byte reaches the line: straight to a device without a descriptor, into
  // the wire for one with a descriptor. false: the line cannot take it now.
  bool Emit(Port& u, uint8_t byte, int64_t now) {
    if (u.dev->Fd() < 0) {
      if (!u.dev->Write(byte)) return false;
      u.txWaitsForDevice = false;
      return true;
    }
    if (u.wireLen == static_cast<int>(u.wire.size())) {
      Flush(u);
      if (u.wireLen == static_cast<int>(u.wire.size())) return false;
    }
    if (u.wireLen == 0) {
      u.wireSince = now;
      if (!flushArmed) {
        flushArmed = true;
        KickBy(now + kWireHoldNs);
      }
    }
    u.wire[u.wireLen++] = byte;
    if (programWaits) Flush(u);
    return true;
  }

  void Flush(Port& u) {
    if (u.wireLen == 0 || !u.dev) return;
    const int n = std::clamp(u.dev->WriteSome(u.wire.data(), u.wireLen), 0, u.wireLen);
    std::copy(u.wire.begin() + n, u.wire.begin() + u.wireLen, u.wire.begin());
    u.wireLen -= n;
    u.txWaitsForDevice = u.wireLen > 0;
    if (u.txWaitsForDevice) Kick();
    if (u.dev->InputReady()) {
      // The device answered what it was sent (a modem's "0"): the answer comes in now.
      Receive(u, NowNs());
      Kick();
    }
  }

  void FlushAll() {
    for (Port& u : uarts) Flush(u);
  }

  // Moves the transmitter on: the shift register's byte goes to the line when the line is free.
  void Transmit(Port& u, int64_t now) {
    while (u.chip.ShiftFull() && u.dev) {
      if (u.Paced() && u.txFreeAt > now + kLineSlackNs) break;
      if (!Emit(u, u.chip.ShiftByte(), now)) {
        if (!u.txWaitsForDevice) {
          u.txWaitsForDevice = true;
          Kick();
        }
        return;
      }
      u.chip.ShiftSent();
      if (u.Paced()) u.txFreeAt = std::max(now, u.txFreeAt) + u.chip.CharNs();
    }
    if (u.chip.ShiftFull() && u.Paced()) KickBy(u.txFreeAt - kLineSlackNs / 2);
  }

  // Fills the receive buffer register from the line when it is empty.
  void Receive(Port& u, int64_t now) {
    if (u.chip.ReceiverFull() || !u.dev) return;
    if (u.inPos == u.inLen) {
      u.inPos = 0;
      u.inLen = std::max(0, u.dev->Read(u.in.data(), static_cast<int>(u.in.size())));
      if (u.inLen == 0) {
        Kick();  // the hardware thread polls for more
        return;
      }
    }
    if (u.Paced() && u.rxFreeAt > now + kLineSlackNs) {
      KickBy(u.rxFreeAt - kLineSlackNs / 2);
      return;
    }
    u.chip.Received(u.in[u.inPos++]);
    if (u.Paced()) u.rxFreeAt = std::max(now, u.rxFreeAt) + u.chip.CharNs();
  }

  void Pump(Port& u, int64_t now) {
    if (!u.dev) return;
    Transmit(u, now);
    Receive(u, now);
  }

  // ---- the interrupt lines ----

  uint8_t Requests() const {
    uint8_t r = 0;
    for (const Port& u : uarts)
      if (u.IrqOut()) r |= static_cast<uint8_t>(1u << u.irq);
    return r;
  }

  int Deliverable() const { return pic.Deliverable(Requests()); }

  // ---- port I/O ----

  // What a register access asks of the line side, done at the moment of the access.
  // The clock is read only by an access that moves the line, once.
  struct LineSideOf final : UartLineSide {
    Machine& m;
    Port& u;
    int64_t now = 0;
    LineSideOf(Machine& machine, Port& port) : m(machine), u(port) {}
    int64_t Now() { return now != 0 ? now : (now = NowNs()); }
    void ReceiverRead() override { m.Receive(u, Now()); }
    void TransmitterLoaded() override { m.Transmit(u, Now()); }
    void LineStatusWanted() override { m.Pump(u, Now()); }
    void ModemStatusWanted() override { m.ReadInputs(u, true); }
    void FormatSet() override { m.Reconfigure(u); }
    void OutputsSet(bool dtr, bool rts) override { u.dev->SetOutputs(dtr, rts); }
    void ModemWatchStarted() override { m.Kick(); }  // the hardware thread starts watching
  };

  Port* UartAt(uint16_t port, int& reg) {
    for (Port& u : uarts) {
      if (port >= u.base && port < u.base + kUartRegisters) {
        reg = port - u.base;
        return &u;
      }
    }
    return nullptr;
  }

  uint8_t In(uint16_t port) {
    if (port == kPicCommandPort || port == kPicMaskPort) return pic.Read(port, Requests());
    int reg = 0;
    Port* up = UartAt(port, reg);
    if (!up) return kOpenBus;
    EnsureDevice(*up);
    if (!up->Present()) return kOpenBus;
    LineSideOf line(*this, *up);
    return up->chip.Read(reg, line);
  }

  void Out(uint16_t port, uint8_t value) {
    if (port == kPicCommandPort || port == kPicMaskPort) {
      pic.Write(port, value);
      return;
    }
    int reg = 0;
    Port* up = UartAt(port, reg);
    if (!up) return;
    EnsureDevice(*up);
    if (!up->Present()) return;
    LineSideOf line(*this, *up);
    up->chip.Write(reg, value, line);
  }

  // ---- the processor ----

  // Takes interrupts while the controller raises one. The caller owns the processor with the
  // interrupt flag set.
  void TakePending() {
    cpu.TakePending([this]() -> InterruptHandler {
      std::lock_guard<std::mutex> lk(hw);
      const int n = Deliverable();
      if (n < 0) return nullptr;
      pic.Acknowledge(n);
      const InterruptHandler h = vectors[VectorOfIrq(n)];
      return h ? h : &UnclaimedInterrupt;
    });
  }

  void Service() {
    if (cpu.Owned()) {
      if (cpu.InterruptFlag()) TakePending();
      return;
    }
    {
      // An interrupt that another thread has taken and is still serving counts as well: the
      // caller goes on only once that handler has returned, as a single processor would.
      std::lock_guard<std::mutex> lk(hw);
      if (Deliverable() < 0 && !pic.AnyInService()) return;
    }
    cpu.Acquire();
    cpu.SetInterruptFlag(true);
    try {
      TakePending();
    } catch (...) {
      cpu.Release();
      throw;
    }
    cpu.Release();
  }

  // ---- the hardware thread ----

  void Run() {
    std::vector<pollfd> fds;
    struct Owner {
      int uart;
      uint32_t gen;
    };
    std::vector<Owner> owner;  // UART and device of each descriptor after the first
    for (;;) {
      fds.clear();
      owner.clear();
      fds.push_back({eventFd, POLLIN, 0});
      int timeoutMs = -1;
      auto limit = [&](int64_t ms) {
        ms = std::max<int64_t>(ms, 1);
        if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = static_cast<int>(ms);
      };
      {
        std::lock_guard<std::mutex> lk(hw);
        if (stop) return;
        kicked = false;
        const int64_t now = NowNs();
        for (int i = 0; i < kComs; ++i) {
          Port& u = uarts[i];
          if (!u.dev) continue;
          const int fd = u.dev->Fd();
          if (u.dev->Quiet()) {
            limit(kQuietPollMs);
          } else if (fd >= 0) {
            short ev = 0;
            const int wfd = u.dev->WriteFd();
            if (!u.chip.ReceiverFull() && u.inPos == u.inLen) ev |= POLLIN;
            if (u.txWaitsForDevice && wfd == fd) ev |= POLLOUT;
            if (u.wireLen > 0 && !u.txWaitsForDevice)
              limit((u.wireSince + kWireHoldNs - now) / 1'000'000);
            if (const int64_t hold = u.dev->OutputHoldMs(); hold >= 0) limit(hold);
            fds.push_back({fd, ev, 0});
            owner.push_back({i, u.devGen});
            if (wfd >= 0 && wfd != fd) {
              // A device with a descriptor for each way: its write side is watched while the
              // transmitter waits, and for its errors.
              fds.push_back({wfd, static_cast<short>(u.txWaitsForDevice ? POLLOUT : 0), 0});
              owner.push_back({i, u.devGen});
            }
            // Modem line changes of a host device become interrupts only when asked for.
            if (!u.Paced() && (u.chip.InterruptEnable() & kIerModemStatus)) limit(kModemPollMs);
          }
          if (u.Paced()) {
            if (u.chip.ShiftFull() && !u.txWaitsForDevice)
              limit((u.txFreeAt - kLineSlackNs / 2 - now) / 1'000'000);
            if (!u.chip.ReceiverFull() && u.inPos < u.inLen)
              limit((u.rxFreeAt - kLineSlackNs / 2 - now) / 1'000'000);
          }
        }
        threadWakeAt = timeoutMs < 0 ? INT64_MAX : now + timeoutMs * 1'000'000LL;
      }
      poll(fds.data(), fds.size(), timeoutMs);
      bool raise = false;
      {
        std::lock_guard<std::mutex> lk(hw);
        if (stop) return;
        // Awake: whatever changes from now on is seen when the next poll is set up.
        threadWakeAt = INT64_MIN;
        if (fds[0].revents & POLLIN) {
          uint64_t v = 0;
          [[maybe_unused]] ssize_t n = read(eventFd, &v, sizeof v);
        }
        const int64_t now = NowNs();
        for (size_t k = 1; k < fds.size(); ++k) {
          Port& u = uarts[owner[k - 1].uart];
          if (!u.dev || u.devGen != owner[k - 1].gen ||
              (u.dev->Fd() != fds[k].fd && u.dev->WriteFd() != fds[k].fd))
            continue;
          if (fds[k].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // Bytes that arrived before the hang-up are still read.
            if (fds[k].revents & POLLIN) Receive(u, now);
            u.dev->HungUp();
          }
        }
        bool wiresLeft = false;
        for (Port& u : uarts) {
          if (!u.dev) continue;
          if (u.wireLen > 0 && (u.txWaitsForDevice || now - u.wireSince >= kWireHoldNs)) Flush(u);
          Pump(u, now);
          wiresLeft = wiresLeft || u.wireLen > 0;
          if (u.dev->Fd() >= 0 || u.dev->Quiet()) ReadInputs(u, true);
        }
        flushArmed = wiresLeft;
        raise = Deliverable() >= 0;
      }
      if (raise) {
        try {
          Service();
        } catch (...) {
          // A handler may not end the program from this thread: the attempt is dropped here,
          // and the interrupt stays in service as the handler left it.
        }
      }
    }
  }
};

Machine& M() {
  static Machine machine;
  return machine;
}

}  // namespace

// An interrupt is taken at the next instruction boundary when the flag allows it.
uint8_t PortIn(uint16_t port) {
  Machine& m = M();
  uint8_t v;
  {
    std::lock_guard<std::mutex> lk(m.hw);
    if (!m.OnHardwareThread()) m.programWaits = false;
    v = m.In(port);
  }
  if (!m.cpu.Owned()) m.Service();
  return v;
}

void PortOut(uint16_t port, uint8_t value) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    if (!m.OnHardwareThread()) m.programWaits = false;
    m.Out(port, value);
  }
  if (!m.cpu.Owned()) m.Service();
}

void DisableInterrupts() {
  Machine& m = M();
  if (!m.cpu.Owned()) m.cpu.Acquire();
  m.cpu.SetInterruptFlag(false);
}

void EnableInterrupts() {
  Machine& m = M();
  if (!m.cpu.Owned()) {
    m.Service();
    return;
  }
  m.cpu.SetInterruptFlag(true);
  if (m.cpu.InHandler()) {
    m.TakePending();  // nested: only lines of higher priority than the one in service
    return;
  }
  try {
    m.TakePending();
  } catch (...) {
    m.cpu.Release();
    throw;
  }
  m.cpu.Release();
}

InterruptHandler GetIntVec(uint8_t vector) {
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  return m.vectors[vector];
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  m.vectors[vector] = handler;
}

void UnclaimedInterrupt() {
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  m.pic.MaskInService();
}

void WaitForInterrupt(int64_t ms) {
  Machine& m = M();
  thread_local uint64_t seen = 0;
  if (GetClock().IsTestClock() || m.cpu.Owned()) {
    // A test clock moves only by hand; with interrupts disabled nothing could come anyway.
    if (!m.cpu.Owned()) {
      m.Service();
      // The program waits: what the transmitters finished goes out, and answers come in.
      std::lock_guard<std::mutex> hw(m.hw);
      m.FlushAll();
    }
    Delay(ms);
    if (!m.cpu.Owned()) m.Service();
    seen = m.cpu.Taken();
    return;
  }
  m.Service();
  {
    // The program is about to sleep: what the transmitters finished goes out now.
    std::lock_guard<std::mutex> hw(m.hw);
    m.FlushAll();
  }
  seen = m.cpu.WaitTaken(seen, ms);
}

void ProgramWaitsForInput() {
  Machine& m = M();
  std::lock_guard<std::mutex> hw(m.hw);
  m.FlushAll();
  m.programWaits = true;
}

int ComOfAddress(uint16_t base) {
  for (int i = 0; i < kComs; ++i)
    if (kComWiring[i].base == base) return i + 1;
  return 0;
}

uint16_t ComBase(int com) {
  return com >= 1 && com <= kComs ? kComWiring[com - 1].base : 0;
}
int ComIrq(int com) {
  return com >= 1 && com <= kComs ? kComWiring[com - 1].irq : 0;
}

void ResetMachine(bool forgetLines) {
  Machine& m = M();
  if (m.cpu.Owned()) {
    m.cpu.LeaveHandlers();
    m.cpu.Release();
  }
  std::lock_guard<std::mutex> cpu(m.cpu.Lock());
  std::lock_guard<std::mutex> lk(m.hw);
  for (int i = 0; i < kComs; ++i) {
    Port& u = m.uarts[i];
    m.FinishTransmit(u);
    u.PowerOn();
    u.dev.reset();
    u.devTried = false;
    if (forgetLines) {
      m.attached[i].reset();
      m.settings[i].clear();
    }
  }
  m.pic.PowerOn();
  m.DefaultVectors();
  m.cpu.SetInterruptFlag(true);
  m.Kick();
}

void ResetMachine() {
  ResetMachine(false);
}

void SetLineSetting(int com, const std::string& setting) {
  if (com < 1 || com > kComs) return;
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  m.settings[com - 1] = setting;
  m.attached[com - 1].reset();
  Port& u = m.uarts[com - 1];
  u.dev.reset();
  u.devTried = false;
  u.configured = false;
  m.Kick();
}

std::string LineSetting(int com) {
  if (com < 1 || com > kComs) return {};
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  return m.settings[com - 1];
}

void AttachLine(int com, std::shared_ptr<LineDevice> device) {
  if (com < 1 || com > kComs) return;
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  m.attached[com - 1] = std::move(device);
  Port& u = m.uarts[com - 1];
  u.dev.reset();
  u.devTried = false;
  u.configured = false;
  m.Kick();
}

UartView ViewUart(int com) {
  UartView v;
  if (com < 1 || com > kComs) return v;
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  Port& u = m.uarts[com - 1];
  m.EnsureDevice(u);
  v.present = u.Present();
  v.divisor = u.chip.Divisor();
  v.lineControl = u.chip.LineControl();
  v.modemControl = u.chip.ModemControl();
  v.interruptEnable = u.chip.InterruptEnable();
  return v;
}

void ServiceInterrupts() {
  M().Service();
}

// ---- the in-memory peer ----

void MemoryPeer::Send(const std::string& bytes) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    toUart_.insert(toUart_.end(), bytes.begin(), bytes.end());
    const int64_t now = NowNs();
    for (Port& u : m.uarts)
      if (u.dev.get() == this) m.Receive(u, now);
  }
  m.Service();
}

void MemoryPeer::SendBreak() {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    for (Port& u : m.uarts) {
      if (u.dev.get() != this) continue;
      u.chip.BreakReceived();
    }
  }
  m.Service();
}

std::string MemoryPeer::TakeSent() {
  Machine& m = M();
  std::lock_guard<std::mutex> lk(m.hw);
  std::string s;
  s.swap(sent_);
  return s;
}

void MemoryPeer::SetAccepting(bool on) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    accepting_ = on;
    const int64_t now = NowNs();
    for (Port& u : m.uarts)
      if (u.dev.get() == this) m.Transmit(u, now);
  }
  m.Service();
}

void MemoryPeer::SetInputs(ModemInputs in) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    inputs_ = in;
    for (Port& u : m.uarts)
      if (u.dev.get() == this) m.ReadInputs(u, true);
  }
  m.Service();
}

bool MemoryPeer::Dtr() const {
  std::lock_guard<std::mutex> lk(M().hw);
  return dtr_;
}

bool MemoryPeer::Rts() const {
  std::lock_guard<std::mutex> lk(M().hw);
  return rts_;
}

LineFormat MemoryPeer::Format() const {
  std::lock_guard<std::mutex> lk(M().hw);
  return format_;
}

int MemoryPeer::Read(uint8_t* buf, int n) {
  int k = 0;
  while (k < n && !toUart_.empty()) {
    buf[k++] = toUart_.front();
    toUart_.pop_front();
  }
  return k;
}

bool MemoryPeer::Write(uint8_t byte) {
  if (!accepting_) return false;
  sent_.push_back(static_cast<char>(byte));
  return true;
}

}  // namespace platform::serial
