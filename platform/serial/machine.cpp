// The emulated PC serial machine: UART register model, 8259, vectors, processor lock and the
// hardware thread that runs the line side.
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

namespace plat::pc {
namespace {

constexpr int kComs = 4;
constexpr std::array<uint16_t, kComs> kBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<int, kComs> kIrq = {4, 3, 4, 3};
constexpr uint8_t kPowerOnMask = 0xB8;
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

struct Uart {
  int com = 0;
  uint16_t base = 0;
  int irq = 0;
  std::shared_ptr<LineDevice> dev;
  bool devTried = false;
  // Counts the devices taken over, so that what a poll reported on an earlier device (whose
  // descriptor number a new one may have been given meanwhile) is not applied to the new one.
  uint32_t devGen = 0;
  // registers
  uint8_t rbr = 0, thr = 0, tsr = 0;
  bool rbrFull = false, thrFull = false, tsrFull = false;
  bool threPending = false;  // the transmitter-empty interrupt is latched
  uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0;
  uint8_t lsrErrors = 0;  // overrun, parity, framing, break (bits 1..4)
  uint8_t msrLines = 0;   // CTS, DSR, RI, DCD (bits 4..7)
  uint8_t msrDelta = 0;   // bits 0..3
  uint16_t dl = 0;
  LineFormat told;
  bool configured = false;
  // line side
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
    rbr = thr = tsr = 0;
    rbrFull = thrFull = tsrFull = threPending = false;
    ier = lcr = mcr = scr = 0;
    lsrErrors = msrLines = msrDelta = 0;
    dl = 0;
    configured = false;
    inPos = inLen = 0;
    txFreeAt = rxFreeAt = 0;
    txWaitsForDevice = false;
    lastModemPoll = 0;
    wireLen = 0;
  }

  bool Present() const { return dev != nullptr; }
  bool Paced() const { return dev && dev->Paced(); }

  LineFormat Format() const {
    LineFormat f;
    const uint32_t div = dl ? dl : 65536;
    f.rate = 115200 / div;
    f.dataBits = 5 + (lcr & 3);
    f.stopBits = (lcr & 4) ? 2 : 1;
    if (!(lcr & 0x08)) {
      f.parity = 'N';
    } else if (lcr & 0x20) {
      f.parity = (lcr & 0x10) ? 'S' : 'M';
    } else {
      f.parity = (lcr & 0x10) ? 'E' : 'O';
    }
    return f;
  }

  int64_t CharNs() const {
    const int64_t bits = 1 + 5 + (lcr & 3) + ((lcr & 4) ? 2 : 1) + ((lcr & 8) ? 1 : 0);
    const int64_t div = dl ? dl : 65536;
    return bits * div * 1'000'000'000LL / 115200;
  }

  uint8_t Iir() const {
    if ((ier & 4) && (lsrErrors & 0x1E)) return 0x06;
    if ((ier & 1) && rbrFull) return 0x04;
    if ((ier & 2) && threPending) return 0x02;
    if ((ier & 8) && (msrDelta & 0x0F)) return 0x00;
    return 0x01;
  }

  // The UART's interrupt output as it reaches the bus: gated by OUT2.
  bool IrqOut() const { return Present() && (mcr & 0x08) && Iir() != 0x01; }
};

struct Machine {
  std::mutex hw;  // all of the state below
  std::array<Uart, kComs> uarts;
  std::array<std::string, kComs> settings;
  std::array<std::shared_ptr<LineDevice>, kComs> attached;
  uint8_t imr = kPowerOnMask, isr = 0;
  bool readIsr = false;
  std::array<InterruptHandler, 256> vectors{};

  // the processor
  std::mutex cpu;
  std::atomic<std::thread::id> cpuOwner{};
  bool ifFlag = true;  // meaningful for the owner
  int handlerDepth = 0;

  // interrupts taken, for WaitForInterrupt
  std::mutex waitMutex;
  std::condition_variable waitCv;
  uint64_t taken = 0;

  // the hardware thread
  std::thread thread;
  std::thread::id threadId{};
  int eventFd = -1;
  std::atomic<bool> kicked{false};
  bool flushArmed = false;  // the hardware thread knows that a wire holds bytes
  // When the hardware thread's poll ends at the latest (ns); far in the future for no limit.
  int64_t threadWakeAt = 0;
  std::atomic<int> waiters{0};  // threads blocked in WaitForInterrupt
  bool stop = false;

  Machine() {
    for (int i = 0; i < kComs; ++i) {
      uarts[i].com = i + 1;
      uarts[i].base = kBase[i];
      uarts[i].irq = kIrq[i];
    }
    DefaultVectors();
  }

  ~Machine() {
    {
      std::lock_guard<std::mutex> lk(hw);
      stop = true;
      // What is still in a transmitter goes out, as the hardware would finish it.
      for (Uart& u : uarts) FinishTransmit(u);
    }
    if (thread.joinable()) {
      Kick();
      thread.join();
    }
    if (eventFd >= 0) close(eventFd);
  }

  void DefaultVectors() {
    vectors.fill(nullptr);
    for (int v = 0x08; v <= 0x0F; ++v) vectors[v] = &UnclaimedInterrupt;
  }

  void FinishTransmit(Uart& u) {
    if (!u.dev) return;
    Flush(u);
    for (int i = 0; i < 2 && u.tsrFull; ++i) {
      if (!u.dev->Write(u.tsr)) return;
      u.tsrFull = false;
      if (u.thrFull) {
        u.tsr = u.thr;
        u.tsrFull = true;
        u.thrFull = false;
      }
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

  void EnsureDevice(Uart& u) {
    if (u.devTried) return;
    u.devTried = true;
    ++u.devGen;
    const int i = u.com - 1;
    if (attached[i]) {
      u.dev = attached[i];
    } else {
      std::string s = settings[i];
      if (s.empty()) {
        const std::string var = "TWCOM" + std::to_string(u.com);
        const char* env = std::getenv(var.c_str());
        s = env ? env : "/dev/ttyS" + std::to_string(i);
      }
      u.dev = OpenLine(s);
    }
    if (!u.dev) return;
    ReadInputs(u, false);
    // A modem line keeps what the BBS left on it (DTR up for a caller on the line): the UART's
    // modem control register starts from the device, as a real UART keeps its state between
    // programs.
    bool dtr = false, rts = false;
    if (u.dev->CurrentOutputs(dtr, rts)) {
      u.mcr = static_cast<uint8_t>((u.mcr & ~0x03) | (dtr ? 1 : 0) | (rts ? 2 : 0));
    } else {
      u.dev->SetOutputs(u.mcr & 1, u.mcr & 2);
    }
    if (u.dev->Fd() >= 0 || u.dev->Paced()) StartThreadLocked();
  }

  void Reconfigure(Uart& u) {
    if (!u.dev) return;
    const LineFormat f = u.Format();
    if (u.configured && f.rate == u.told.rate && f.dataBits == u.told.dataBits &&
        f.stopBits == u.told.stopBits && f.parity == u.told.parity)
      return;
    u.told = f;
    u.configured = true;
    u.dev->Configure(f);
  }

  void ReadInputs(Uart& u, bool deltas) {
    const ModemInputs in = u.dev ? u.dev->Inputs() : ModemInputs{};
    const uint8_t lines =
        (in.cts ? 0x10 : 0) | (in.dsr ? 0x20 : 0) | (in.ri ? 0x40 : 0) | (in.dcd ? 0x80 : 0);
    if (deltas) {
      const uint8_t changed = lines ^ u.msrLines;
      if (changed & 0x10) u.msrDelta |= 0x01;
      if (changed & 0x20) u.msrDelta |= 0x02;
      if ((u.msrLines & 0x40) && !(lines & 0x40)) u.msrDelta |= 0x04;  // trailing edge of RI
      if (changed & 0x80) u.msrDelta |= 0x08;
    }
    u.msrLines = lines;
  }

  // The shift register's byte reaches the line: straight to a device without a descriptor, into
  // the wire for one with a descriptor. false: the line cannot take it now.
  bool Emit(Uart& u, uint8_t byte, int64_t now) {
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
    return true;
  }

  void Flush(Uart& u) {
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
    for (Uart& u : uarts) Flush(u);
  }

  // Moves the transmitter on: the shift register's byte goes to the line when the line is free.
  void Transmit(Uart& u, int64_t now) {
    while (u.tsrFull && u.dev) {
      if (u.Paced() && u.txFreeAt > now + kLineSlackNs) break;
      if (!Emit(u, u.tsr, now)) {
        if (!u.txWaitsForDevice) {
          u.txWaitsForDevice = true;
          Kick();
        }
        return;
      }
      u.tsrFull = false;
      if (u.Paced()) u.txFreeAt = std::max(now, u.txFreeAt) + u.CharNs();
      if (u.thrFull) {
        u.tsr = u.thr;
        u.tsrFull = true;
        u.thrFull = false;
        u.threPending = true;
      }
    }
    if (u.tsrFull && u.Paced()) KickBy(u.txFreeAt - kLineSlackNs / 2);
  }

  // Fills the receive buffer register from the line when it is empty.
  void Receive(Uart& u, int64_t now) {
    if (u.rbrFull || !u.dev) return;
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
    u.rbr = u.in[u.inPos++];
    u.rbrFull = true;
    if (u.Paced()) u.rxFreeAt = std::max(now, u.rxFreeAt) + u.CharNs();
  }

  void Pump(Uart& u, int64_t now) {
    if (!u.dev) return;
    Transmit(u, now);
    Receive(u, now);
  }

  // ---- the interrupt controller ----

  bool Line(int irq) const {
    for (const Uart& u : uarts)
      if (u.irq == irq && u.IrqOut()) return true;
    return false;
  }

  uint8_t Requests() const {
    uint8_t r = 0;
    for (const Uart& u : uarts)
      if (u.IrqOut()) r |= static_cast<uint8_t>(1u << u.irq);
    return r;
  }

  // The IRQ the controller would raise now, or -1: highest priority first, none below one in
  // service.
  int Deliverable() const {
    const uint8_t req = Requests();
    for (int n = 0; n < 8; ++n) {
      if (isr & (1u << n)) return -1;
      if ((req & (1u << n)) && !(imr & (1u << n))) return n;
    }
    return -1;
  }

  void Eoi() {
    for (int n = 0; n < 8; ++n) {
      if (isr & (1u << n)) {
        isr &= static_cast<uint8_t>(~(1u << n));
        return;
      }
    }
  }

  // ---- port I/O ----

  Uart* UartAt(uint16_t port, int& reg) {
    for (Uart& u : uarts) {
      if (port >= u.base && port < u.base + 8) {
        reg = port - u.base;
        return &u;
      }
    }
    return nullptr;
  }

  uint8_t In(uint16_t port) {
    if (port == 0x20) return readIsr ? isr : Requests();
    if (port == 0x21) return imr;
    int reg = 0;
    Uart* up = UartAt(port, reg);
    if (!up) return 0xFF;
    Uart& u = *up;
    EnsureDevice(u);
    if (!u.Present()) return 0xFF;
    const int64_t now = NowNs();
    switch (reg) {
      case 0:
        if (u.lcr & 0x80) return static_cast<uint8_t>(u.dl & 0xFF);
        {
          const uint8_t b = u.rbr;
          u.rbrFull = false;
          Receive(u, now);
          return b;
        }
      case 1:
        if (u.lcr & 0x80) return static_cast<uint8_t>(u.dl >> 8);
        return u.ier;
      case 2: {
        const uint8_t v = u.Iir();
        if (v == 0x02) u.threPending = false;
        return v;
      }
      case 3:
        return u.lcr;
      case 4:
        return u.mcr;
      case 5: {
        Pump(u, now);
        uint8_t v = u.lsrErrors | (u.rbrFull ? 0x01 : 0);
        if (!u.thrFull) v |= 0x20;
        if (!u.thrFull && !u.tsrFull) v |= 0x40;
        u.lsrErrors = 0;
        return v;
      }
      case 6: {
        ReadInputs(u, true);
        const uint8_t v = u.msrLines | u.msrDelta;
        u.msrDelta = 0;
        return v;
      }
      default:
        return u.scr;
    }
  }

  void Out(uint16_t port, uint8_t value) {
    if (port == 0x20) {
      if (value == 0x20) {
        Eoi();
      } else if ((value & 0xF8) == 0x60) {
        isr &= static_cast<uint8_t>(~(1u << (value & 7)));
      } else if (value == 0x0A) {
        readIsr = false;
      } else if (value == 0x0B) {
        readIsr = true;
      }
      return;
    }
    if (port == 0x21) {
      imr = value;
      return;
    }
    int reg = 0;
    Uart* up = UartAt(port, reg);
    if (!up) return;
    Uart& u = *up;
    EnsureDevice(u);
    if (!u.Present()) return;
    const int64_t now = NowNs();
    switch (reg) {
      case 0:
        if (u.lcr & 0x80) {
          u.dl = static_cast<uint16_t>((u.dl & 0xFF00) | value);
          return;
        }
        u.thr = value;
        u.thrFull = true;
        u.threPending = false;
        if (!u.tsrFull) {
          u.tsr = u.thr;
          u.tsrFull = true;
          u.thrFull = false;
          u.threPending = true;
        }
        Transmit(u, now);
        return;
      case 1:
        if (u.lcr & 0x80) {
          u.dl = static_cast<uint16_t>((u.dl & 0x00FF) | (value << 8));
          return;
        }
        // Enabling the transmitter-empty interrupt with the holding register empty raises it.
        if (!(u.ier & 2) && (value & 2) && !u.thrFull) u.threPending = true;
        if (!(u.ier & 8) && (value & 8)) Kick();  // the hardware thread starts watching the lines
        u.ier = value & 0x0F;
        return;
      case 2:
        return;  // FIFO control: a 16450 has none
      case 3:
        u.lcr = value;
        if (!(value & 0x80)) Reconfigure(u);
        return;
      case 4:
        u.mcr = value & 0x1F;
        u.dev->SetOutputs(u.mcr & 1, u.mcr & 2);
        return;
      case 5:
      case 6:
        return;
      default:
        u.scr = value;
        return;
    }
  }

  // ---- the processor ----

  bool OwnCpu() const { return cpuOwner.load() == std::this_thread::get_id(); }

  void AcquireCpu() {
    cpu.lock();
    cpuOwner = std::this_thread::get_id();
    handlerDepth = 0;
  }

  void ReleaseCpu() {
    cpuOwner = std::thread::id{};
    cpu.unlock();
  }

  // Takes interrupts while the controller raises one. The caller owns the processor with the
  // interrupt flag set.
  void TakePending() {
    for (;;) {
      InterruptHandler h = nullptr;
      {
        std::lock_guard<std::mutex> lk(hw);
        const int n = Deliverable();
        if (n < 0) return;
        isr |= static_cast<uint8_t>(1u << n);
        h = vectors[0x08 + n];
      }
      const bool saved = ifFlag;
      ifFlag = false;
      ++handlerDepth;
      struct Iret {
        Machine& m;
        bool saved;
        ~Iret() {
          --m.handlerDepth;
          m.ifFlag = saved;
        }
      } iret{*this, saved};
      (h ? h : &UnclaimedInterrupt)();
      {
        std::lock_guard<std::mutex> lk(waitMutex);
        ++taken;
      }
      if (waiters.load() > 0) waitCv.notify_all();
    }
  }

  void Service() {
    if (OwnCpu()) {
      if (ifFlag) TakePending();
      return;
    }
    {
      // An interrupt that another thread has taken and is still serving counts as well: the
      // caller goes on only once that handler has returned, as a single processor would.
      std::lock_guard<std::mutex> lk(hw);
      if (Deliverable() < 0 && isr == 0) return;
    }
    AcquireCpu();
    ifFlag = true;
    try {
      TakePending();
    } catch (...) {
      ReleaseCpu();
      throw;
    }
    ReleaseCpu();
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
          Uart& u = uarts[i];
          if (!u.dev) continue;
          const int fd = u.dev->Fd();
          if (u.dev->Quiet()) {
            limit(kQuietPollMs);
          } else if (fd >= 0) {
            short ev = 0;
            const int wfd = u.dev->WriteFd();
            if (!u.rbrFull && u.inPos == u.inLen) ev |= POLLIN;
            if (u.txWaitsForDevice && wfd == fd) ev |= POLLOUT;
            if (u.wireLen > 0 && !u.txWaitsForDevice)
              limit((u.wireSince + kWireHoldNs - now) / 1'000'000);
            fds.push_back({fd, ev, 0});
            owner.push_back({i, u.devGen});
            if (wfd >= 0 && wfd != fd) {
              // A device with a descriptor for each way: its write side is watched while the
              // transmitter waits, and for its errors.
              fds.push_back({wfd, static_cast<short>(u.txWaitsForDevice ? POLLOUT : 0), 0});
              owner.push_back({i, u.devGen});
            }
            // Modem line changes of a host device become interrupts only when asked for.
            if (!u.Paced() && (u.ier & 0x08)) limit(kModemPollMs);
          }
          if (u.Paced()) {
            if (u.tsrFull && !u.txWaitsForDevice)
              limit((u.txFreeAt - kLineSlackNs / 2 - now) / 1'000'000);
            if (!u.rbrFull && u.inPos < u.inLen)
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
          Uart& u = uarts[owner[k - 1].uart];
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
        for (Uart& u : uarts) {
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
    v = m.In(port);
  }
  if (!m.OwnCpu()) m.Service();
  return v;
}

void PortOut(uint16_t port, uint8_t value) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    m.Out(port, value);
  }
  if (!m.OwnCpu()) m.Service();
}

void DisableInterrupts() {
  Machine& m = M();
  if (!m.OwnCpu()) m.AcquireCpu();
  m.ifFlag = false;
}

void EnableInterrupts() {
  Machine& m = M();
  if (!m.OwnCpu()) {
    m.Service();
    return;
  }
  m.ifFlag = true;
  if (m.handlerDepth > 0) {
    m.TakePending();  // nested: only lines of higher priority than the one in service
    return;
  }
  try {
    m.TakePending();
  } catch (...) {
    m.ReleaseCpu();
    throw;
  }
  m.ReleaseCpu();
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
  for (int n = 0; n < 8; ++n) {
    if (m.isr & (1u << n)) {
      m.imr |= static_cast<uint8_t>(1u << n);
      break;
    }
  }
  m.Eoi();
}

void WaitForInterrupt(int64_t ms) {
  Machine& m = M();
  thread_local uint64_t seen = 0;
  if (GetClock().IsTestClock() || m.OwnCpu()) {
    // A test clock moves only by hand; with interrupts disabled nothing could come anyway.
    if (!m.OwnCpu()) m.Service();
    Delay(ms);
    if (!m.OwnCpu()) m.Service();
    std::lock_guard<std::mutex> lk(m.waitMutex);
    seen = m.taken;
    return;
  }
  m.Service();
  {
    // The program is about to sleep: what the transmitters finished goes out now.
    std::lock_guard<std::mutex> hw(m.hw);
    m.FlushAll();
  }
  std::unique_lock<std::mutex> lk(m.waitMutex);
  if (m.taken == seen) {
    ++m.waiters;
    m.waitCv.wait_for(lk, std::chrono::milliseconds(std::max<int64_t>(ms, 0)),
                      [&] { return m.taken != seen; });
    --m.waiters;
  }
  seen = m.taken;
}

int ComOfAddress(uint16_t base) {
  for (int i = 0; i < kComs; ++i)
    if (kBase[i] == base) return i + 1;
  return 0;
}

uint16_t ComBase(int com) {
  return com >= 1 && com <= kComs ? kBase[com - 1] : 0;
}
int ComIrq(int com) {
  return com >= 1 && com <= kComs ? kIrq[com - 1] : 0;
}

void ResetMachine(bool forgetLines) {
  Machine& m = M();
  if (m.OwnCpu()) {
    m.handlerDepth = 0;
    m.ReleaseCpu();
  }
  std::lock_guard<std::mutex> cpu(m.cpu);
  std::lock_guard<std::mutex> lk(m.hw);
  for (int i = 0; i < kComs; ++i) {
    Uart& u = m.uarts[i];
    m.FinishTransmit(u);
    u.PowerOn();
    u.dev.reset();
    u.devTried = false;
    if (forgetLines) {
      m.attached[i].reset();
      m.settings[i].clear();
    }
  }
  m.imr = kPowerOnMask;
  m.isr = 0;
  m.readIsr = false;
  m.DefaultVectors();
  m.ifFlag = true;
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
  Uart& u = m.uarts[com - 1];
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
  Uart& u = m.uarts[com - 1];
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
  Uart& u = m.uarts[com - 1];
  m.EnsureDevice(u);
  v.present = u.Present();
  v.divisor = u.dl;
  v.lineControl = u.lcr;
  v.modemControl = u.mcr;
  v.interruptEnable = u.ier;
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
    for (Uart& u : m.uarts)
      if (u.dev.get() == this) m.Receive(u, now);
  }
  m.Service();
}

void MemoryPeer::SendBreak() {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    for (Uart& u : m.uarts) {
      if (u.dev.get() != this) continue;
      if (u.rbrFull) u.lsrErrors |= 0x02;  // the byte not yet read is overrun
      u.rbr = 0;
      u.rbrFull = true;
      u.lsrErrors |= 0x18;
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
    for (Uart& u : m.uarts)
      if (u.dev.get() == this) m.Transmit(u, now);
  }
  m.Service();
}

void MemoryPeer::SetInputs(ModemInputs in) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lk(m.hw);
    inputs_ = in;
    for (Uart& u : m.uarts)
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

}  // namespace plat::pc
