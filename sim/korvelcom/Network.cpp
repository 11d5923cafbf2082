#include "Network.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "SharedLoadStart.h"

namespace korvelsim {
namespace {

constexpr std::uint32_t WeightIndex = 41;
constexpr std::uint32_t WeightPeriodicalSubindex = 8;
constexpr std::uint32_t ModeIndex = 12;
constexpr std::uint32_t ModeSubindex = 0;

// Stack errors for an event that the program installed no callback for, by transfer kind.
std::uint32_t MissingIndicationCallback(std::uint32_t Kind) {
    return Kind == KORVELSIM_READ ? 4 : Kind == KORVELSIM_WRITE ? 6 : 8;
}
std::uint32_t MissingConfirmationCallback(std::uint32_t Kind) {
    return Kind == KORVELSIM_READ ? 5 : Kind == KORVELSIM_WRITE ? 7 : 9;
}

bool RuleMatches(const TKorvelSimRule& Rule, std::uint32_t Kind, const TWriteRequestRecord& R,
                 std::uint64_t Now) {
    return (Rule.Kluid == 0 || Rule.Kluid == R.Kluid) &&
           (Rule.Index < 0 || Rule.Index == R.Index) &&
           (Rule.Subindex < 0 || Rule.Subindex == R.Subindex) &&
           (Rule.Kind == 0 || Rule.Kind == Kind) && Now >= Rule.FromMs &&
           (Rule.UntilMs == 0 || Now < Rule.UntilMs);
}

}  // namespace

template <class F, class... Args>
auto Network::Call(F Fn, Args... A) -> decltype(Fn(A...)) {
    try {
        return Fn(A...);
    } catch (...) {
        CallbackThrew_ = true;
        return decltype(Fn(A...))();
    }
}

void Network::At(std::uint64_t Time, std::function<void()> Run) {
    Queue_.push(Event{std::max(Time, Now_), Seq_++, std::move(Run)});
}

bool Network::IsMember(std::uint32_t Kluid) const {
    return std::find(Members_.begin(), Members_.end(), Kluid) != Members_.end();
}

Network::Device& Network::Known(std::uint32_t Kluid) {
    auto It = Devices_.find(Kluid);
    if (It != Devices_.end()) return It->second;
    DevicePlan Plan;
    Plan.Kluid = Kluid;
    Device& D = Devices_[Kluid];
    D.Plan = Plan;
    if (ClassOf(Kluid) == ScaleClass) D.Scale = std::make_unique<Qs540>(Plan.Scale, LoadOffsetMs_);
    return D;
}

void Network::StackError(std::uint32_t Code) {
    if (M_.StackError) Call(M_.StackError, Code);
}

void Network::Record(std::uint32_t Kind, const void* Bytes, std::size_t Size,
                     std::uint32_t Result) {
    TKorvelSimRecord R{};
    R.Kind = Kind;
    R.TimeMs = static_cast<std::uint32_t>(Now_);
    R.Result = Result;
    R.Length = static_cast<std::uint32_t>(std::min(Size, sizeof R.Bytes));
    if (Bytes) std::memcpy(R.Bytes, Bytes, R.Length);
    if (Records_.size() == MaxRecords) Records_.pop_front();
    Records_.push_back(R);
}

// ---- start-up ----

namespace {

// KORVELCOM_LOAD_START: the instant, in ms since 1970 UTC, at which the load profiles start.
// Another simulated instrument given the same instant follows the same load at the same time.
std::optional<std::int64_t> LoadStartFromEnvironment() {
    const char* Text = std::getenv("KORVELCOM_LOAD_START");
    if (!Text || !*Text) return std::nullopt;
    std::int64_t Start = 0;
    const char* End = Text + std::strlen(Text);
    const auto [Ptr, Ec] = std::from_chars(Text, End, Start);
    if (Ec != std::errc{} || Ptr != End || Start < 0) {
        std::cerr << "korvelCom: KORVELCOM_LOAD_START is not a time in ms: \"" << Text
                  << "\"; ignored" << std::endl;
        return std::nullopt;
    }
    return Start;
}

// The milliseconds between the load's start and this network's start. A network whose scenario a
// test handed over keeps its load to itself (its test drives the clock, and a start that another
// instrument recorded would make it depend on the wall clock); any other shares the start that
// the ports folder records with swift-sim.
std::int64_t LoadOffset(bool GivenScenario) {
    const std::optional<std::int64_t> Explicit = LoadStartFromEnvironment();
    const std::int64_t Now = WallClockMs();
    if (GivenScenario) return Explicit ? Now - *Explicit : 0;
    const SharedStart Shared = ShareLoadStart(PortsFolderFromEnvironment(), Explicit, Now);
    for (const std::string& Warning : Shared.Warnings)
        std::cerr << "korvelCom: " << Warning << std::endl;
    return Now - Shared.StartMs;
}

}  // namespace

std::uint32_t Network::Init(std::uint32_t Kluid, std::uint32_t, std::uint32_t, std::uint32_t,
                            const TKorvelComTransferCallbacks* Transfer,
                            const TKorvelComManagementCallbacks* Management) {
    if (Initialized_) return code::UnexpectedCase;
    if (!Transfer || !Management) return code::NullPointer;
    if (Kluid == 0) return code::InvalidKluid;
    T_ = *Transfer;
    M_ = *Management;
    OwnKluid_ = Kluid;
    Initialized_ = true;
    Now_ = 0;
    LoadOffsetMs_ = LoadOffset(GivenScenario_.has_value());

    ScenarioResult S;
    if (GivenScenario_) {
        S = *GivenScenario_;  // its message, if bad, went out when it was loaded
    } else if (const char* Path = std::getenv("KORVELCOM_SCENARIO"); Path && *Path) {
        S = LoadScenarioFile(Path);
        LastScenarioError_ = S.Error;
        if (!S.Value) std::cerr << S.Error << std::endl;
    } else {
        S.Value = DefaultScenario();
    }
    if (S.Value)
        ApplyScenario(*S.Value);
    else
        At(0, [this] { StackError(code::Plausibility); });
    return code::Ok;
}

void Network::ApplyScenario(const Scenario& S) {
    DeviceTimeoutMs_ = S.DeviceTimeoutMs;
    for (const auto& Plan : S.Devices) {
        Device& D = Devices_[Plan.Kluid];
        D.Plan = Plan;
        if (ClassOf(Plan.Kluid) == ScaleClass)
            D.Scale = std::make_unique<Qs540>(Plan.Scale, LoadOffsetMs_);
        const auto K = Plan.Kluid;
        At(Plan.JoinMs, [this, K] { Join(K); });
        if (Plan.LeaveMs) At(*Plan.LeaveMs, [this, K] { Leave(K); });
        if (Plan.RejoinMs) At(*Plan.RejoinMs, [this, K] { Join(K); });
    }
    Rules_.insert(Rules_.begin(), S.Rules.begin(), S.Rules.end());
    for (const auto& I : S.Indications) {
        const auto Kind = I.Kind;
        const auto R = I.Record;
        At(I.AtMs, [this, Kind, R] { Deliver(Kind, R); });
    }
    for (const auto& E : S.StackErrors) {
        const auto Code = E.Code;
        At(E.AtMs, [this, Code] { StackError(Code); });
    }
}

std::uint32_t Network::DeInit() {
    if (!Initialized_) return code::NotInitialized;
    if (InRunner_) return code::UnexpectedCase;
    Initialized_ = false;
    Queue_ = {};
    Members_.clear();
    Transfers_.clear();
    Pending_.clear();
    Devices_.clear();
    GivenScenario_.reset();
    return code::Ok;
}

std::uint32_t Network::Runner(std::uint32_t ElapsedMs) {
    if (!Initialized_) return code::NotInitialized;
    if (InRunner_) return code::UnexpectedCase;  // called from inside a callback
    InRunner_ = true;
    const std::uint64_t Target = Now_ + ElapsedMs;
    while (Initialized_ && !Queue_.empty() && Queue_.top().Time <= Target) {
        Event E = Queue_.top();
        Queue_.pop();
        Now_ = E.Time;
        E.Run();
    }
    Now_ = Target;
    InRunner_ = false;
    const bool Threw = CallbackThrew_;
    CallbackThrew_ = false;
    return Threw ? code::UnexpectedCase : code::Ok;
}

std::uint32_t Network::ConnectedDevices(std::uint32_t* Devices, std::uint32_t Count) const {
    if (!Devices && Count > 0) return code::NullPointer;
    const auto N = std::min<std::size_t>(Count, Members_.size());
    std::copy_n(Members_.begin(), N, Devices);
    return code::Ok;
}

std::uint32_t Network::SetDeviceTimeout(std::uint32_t Ms) {
    if (Ms == 0) return code::InvalidParameter;
    DeviceTimeoutMs_ = Ms;
    return code::Ok;
}

// ---- joins and leaves ----

void Network::Join(std::uint32_t Kluid) {
    if (IsMember(Kluid)) return;
    Members_.push_back(Kluid);
    if (M_.ManagementRx) Call(M_.ManagementRx);  // the device's join message
    if (M_.ManagementTx) Call(M_.ManagementTx);  // our acknowledgement
    if (M_.DeviceConnected) Call(M_.DeviceConnected, Kluid);
    Device& D = Known(Kluid);
    if (D.Scale && D.Scale->SendsPeriodically()) StartPeriodical(D);
}

void Network::Leave(std::uint32_t Kluid) {
    auto It = std::find(Members_.begin(), Members_.end(), Kluid);
    if (It == Members_.end()) return;
    Members_.erase(It);
    Device& D = Known(Kluid);
    ++D.PeriodGeneration;
    D.PeriodRunning = false;
    if (M_.ManagementRx) Call(M_.ManagementRx);
    if (M_.ManagementTx) Call(M_.ManagementTx);
    if (M_.DeviceDisconnected) Call(M_.DeviceDisconnected, Kluid);
}

// ---- requests of the program ----

std::uint32_t Network::ReadRequest(const TReadRequestRecord* R) {
    if (!R) return code::NullPointer;
    TWriteRequestRecord W{};
    W.Kluid = R->Kluid;
    W.Mode = R->Mode;
    W.Index = R->Index;
    W.Subindex = R->Subindex;
    W.Timeout = R->Timeout;
    W.Confirmed = 1;  // a read always waits for its value
    std::uint32_t Result = code::Ok;
    if (!Initialized_)
        Result = code::NotInitialized;
    else if (R->Mode != 0)
        Result = code::InvalidParameter;
    else
        Result = Accept(KORVELSIM_READ, W);
    Record(KORVELSIM_READ_REQUEST, R, sizeof *R, Result);
    return Result;
}

std::uint32_t Network::WriteRequest(std::uint32_t Kind, const TWriteRequestRecord* R) {
    if (!R) return code::NullPointer;
    std::uint32_t Result = code::Ok;
    if (!Initialized_)
        Result = code::NotInitialized;
    else if (R->Mode != 0 || R->Len > 8 || R->Confirmed > 1)
        Result = code::InvalidParameter;
    else
        Result = Accept(Kind, *R);
    Record(Kind == KORVELSIM_SEND ? KORVELSIM_SEND_REQUEST : KORVELSIM_WRITE_REQUEST, R, sizeof *R,
           Result);
    return Result;
}

std::uint32_t Network::Accept(std::uint32_t Kind, const TWriteRequestRecord& R) {
    if (Members_.empty()) return code::NoDeviceInNetwork;
    if (!IsMember(R.Kluid)) return code::DeviceNotInNetwork;

    Transfer T{Kind, R, 0, 0};
    for (auto It = Rules_.begin(); It != Rules_.end(); ++It) {
        if (!RuleMatches(*It, Kind, R, Now_)) continue;
        const auto Rule = *It;
        if (It->Count > 0 && --It->Count == 0) Rules_.erase(It);
        if (Rule.Action == KORVELSIM_REFUSE) return Rule.Code;
        T.Action = Rule.Action;
        T.FailCode = Rule.Code;
        break;
    }

    const Device& D = Known(R.Kluid);
    const std::uint64_t Id = NextTransfer_++;
    Transfers_.emplace(Id, T);
    At(Now_, [this] {
        if (M_.TransferTx) Call(M_.TransferTx);
    });
    const std::uint64_t Latency = std::max<std::uint32_t>(D.Plan.LatencyMs, 1);
    At(Now_ + Latency, [this, Id] { Answer(Id); });
    if (R.Confirmed) {
        const std::uint64_t Timeout = R.Timeout ? R.Timeout : DeviceTimeoutMs_;
        At(Now_ + Timeout, [this, Id] { Expire(Id); });
    }
    return code::Ok;
}

void Network::Answer(std::uint64_t Id) {
    auto It = Transfers_.find(Id);
    if (It == Transfers_.end()) return;  // timed out already
    const Transfer T = It->second;
    const auto& R = T.Request;
    // A device that has left or never answers leaves the transfer to its time-out.
    if (!IsMember(R.Kluid) || T.Action == KORVELSIM_SILENT) {
        if (!R.Confirmed) Transfers_.erase(It);
        return;
    }
    Transfers_.erase(It);

    korvelsim::Answer A;
    Device& D = Known(R.Kluid);
    if (T.Action == KORVELSIM_FAIL) {
        A.Result = T.FailCode;
    } else if (!D.Scale) {
        A.Result = code::UnknownParameter;  // other devices serve no parameters here
    } else if (T.Kind == KORVELSIM_READ) {
        A = D.Scale->Read(R.Index, R.Subindex, Now_);
    } else {
        A.Result = D.Scale->Write(R.Index, R.Subindex, R.Dat, R.Len, Now_);
        if (A.Result == code::Ok) AfterWrite(D, R);
    }
    if (R.Confirmed) Confirm(T.Kind, R, A);
}

void Network::Expire(std::uint64_t Id) {
    auto It = Transfers_.find(Id);
    if (It == Transfers_.end()) return;  // answered already
    const Transfer T = It->second;
    Transfers_.erase(It);
    korvelsim::Answer A;
    A.Result = code::Timeout;
    Confirm(T.Kind, T.Request, A);
}

void Network::Confirm(std::uint32_t Kind, const TWriteRequestRecord& R,
                      const korvelsim::Answer& A) {
    TConfirmationRecord C{};
    C.Kluid = R.Kluid;
    C.Index = R.Index;
    C.Subindex = R.Subindex;
    if (Kind == KORVELSIM_READ) {
        // A failed read carries no value.
        if (A.Result == code::Ok) {
            std::copy_n(A.Dat.begin(), A.Len, C.Dat);
            C.Len = A.Len;
        }
    } else {
        std::copy_n(R.Dat, R.Len, C.Dat);  // the value written or sent
        C.Len = R.Len;
    }
    C.Result = A.Result;
    if (A.Result != code::Timeout && M_.TransferRx) Call(M_.TransferRx);
    const auto Fn = Kind == KORVELSIM_READ    ? T_.ReadConfirmation
                    : Kind == KORVELSIM_WRITE ? T_.WriteConfirmation
                                              : T_.SendConfirmation;
    if (Fn)
        Call(Fn, static_cast<const TConfirmationRecord*>(&C));
    else
        StackError(MissingConfirmationCallback(Kind));
}

void Network::AfterWrite(Device& D, const TWriteRequestRecord& R) {
    if (R.Index != ModeIndex || R.Subindex != ModeSubindex) return;
    if (D.Scale->SendsPeriodically()) {
        if (!D.PeriodRunning) StartPeriodical(D);
    } else {
        ++D.PeriodGeneration;
        D.PeriodRunning = false;
    }
}

// ---- the scale's periodical weight ----

void Network::StartPeriodical(Device& D) {
    D.PeriodRunning = true;
    const auto Generation = ++D.PeriodGeneration;
    const auto K = D.Plan.Kluid;
    At(Now_ + D.Scale->PeriodMs(), [this, K, Generation] { PeriodTick(K, Generation); });
}

void Network::PeriodTick(std::uint32_t Kluid, std::uint64_t Generation) {
    Device& D = Known(Kluid);
    if (D.PeriodGeneration != Generation || !IsMember(Kluid) || !D.Scale) return;
    TIndicationRecord R{};
    R.Confirmed = D.Scale->PeriodConfirmed() ? 1 : 0;
    R.Kluid = Kluid;
    R.Index = WeightIndex;
    R.Subindex = WeightPeriodicalSubindex;
    const auto Bytes = D.Scale->PeriodicalRecord(Now_);
    std::copy(Bytes.begin(), Bytes.end(), R.Dat);
    R.Len = static_cast<std::uint8_t>(Bytes.size());
    At(Now_ + D.Scale->PeriodMs(), [this, Kluid, Generation] { PeriodTick(Kluid, Generation); });
    Deliver(KORVELSIM_SEND, R);
}

// ---- indications to the program and its responses ----

void Network::PrunePending() {
    while (!Pending_.empty() && Pending_.front().ExpiresMs < Now_) Pending_.pop_front();
}

void Network::AddPending(const PendingIndication& P) {
    // Nearly always the latest expiry; a shortened device timeout puts it further forward.
    const auto At = std::upper_bound(
        Pending_.begin(), Pending_.end(), P.ExpiresMs,
        [](std::uint64_t Expires, const PendingIndication& Q) { return Expires < Q.ExpiresMs; });
    Pending_.insert(At, P);
}

void Network::Deliver(std::uint32_t Kind, const TIndicationRecord& R) {
    if (M_.TransferRx) Call(M_.TransferRx);
    PrunePending();
    AddPending({Kind, R.Kluid, R.Index, R.Subindex, Now_ + DeviceTimeoutMs_});
    std::uint32_t Result = 0;
    if (Kind == KORVELSIM_READ) {
        TReadIndicationRecord RI{};
        RI.Kluid = R.Kluid;
        RI.Index = R.Index;
        RI.Subindex = R.Subindex;
        if (!T_.ReadIndication) return StackError(MissingIndicationCallback(Kind));
        Result = Call(T_.ReadIndication, static_cast<const TReadIndicationRecord*>(&RI));
        Record(KORVELSIM_READ_INDICATION_RESULT, &RI, sizeof RI, Result);
        return;
    }
    const auto Fn = Kind == KORVELSIM_WRITE ? T_.WriteIndication : T_.SendIndication;
    if (!Fn) return StackError(MissingIndicationCallback(Kind));
    Result = Call(Fn, &R);
    Record(Kind == KORVELSIM_WRITE ? KORVELSIM_WRITE_INDICATION_RESULT
                                   : KORVELSIM_SEND_INDICATION_RESULT,
           &R, sizeof R, Result);
}

std::uint32_t Network::ReadResponse(const TReadResponseRecord* R) {
    if (!R) return code::NullPointer;
    const std::uint32_t Result = !Initialized_ ? code::NotInitialized
                                 : R->Len > 8
                                     ? code::InvalidParameter
                                     : TakePending(KORVELSIM_READ, R->Kluid, R->Index, R->Subindex);
    Record(KORVELSIM_READ_RESPONSE, R, sizeof *R, Result);
    return Result;
}

std::uint32_t Network::Response(std::uint32_t Kind, const TResponseRecord* R) {
    if (!R) return code::NullPointer;
    const std::uint32_t Result =
        !Initialized_ ? code::NotInitialized : TakePending(Kind, R->Kluid, R->Index, R->Subindex);
    Record(Kind == KORVELSIM_WRITE ? KORVELSIM_WRITE_RESPONSE : KORVELSIM_SEND_RESPONSE, R,
           sizeof *R, Result);
    return Result;
}

std::uint32_t Network::TakePending(std::uint32_t Kind, std::uint32_t Kluid, std::uint8_t Index,
                                   std::uint32_t Subindex) {
    if (Members_.empty()) return code::NoDeviceInNetwork;
    if (!IsMember(Kluid)) return code::DeviceNotInNetwork;
    PrunePending();
    auto It = std::find_if(Pending_.begin(), Pending_.end(), [&](const PendingIndication& P) {
        return P.Kind == Kind && P.Kluid == Kluid && P.Index == Index && P.Subindex == Subindex;
    });
    if (It == Pending_.end()) return code::TransferNotPending;
    Pending_.erase(It);
    At(Now_, [this] {
        if (M_.TransferTx) Call(M_.TransferTx);
    });
    return code::Ok;
}

// ---- control functions ----

std::uint32_t Network::LoadScenario(const char* Text) {
    if (!Text) return code::NullPointer;
    if (Initialized_) return code::UnexpectedCase;
    GivenScenario_ = ParseScenario(Text, "text");
    LastScenarioError_ = GivenScenario_->Error;
    if (GivenScenario_->Value) return code::Ok;
    std::cerr << LastScenarioError_ << std::endl;
    return code::Plausibility;
}

std::uint32_t Network::Connect(std::uint32_t Kluid) {
    if (!Initialized_) return code::NotInitialized;
    if (Kluid == 0 || IsMember(Kluid)) return code::InvalidParameter;
    Known(Kluid);
    At(Now_, [this, Kluid] { Join(Kluid); });
    return code::Ok;
}

std::uint32_t Network::Disconnect(std::uint32_t Kluid) {
    if (!Initialized_) return code::NotInitialized;
    if (!IsMember(Kluid)) return code::InvalidParameter;
    At(Now_, [this, Kluid] { Leave(Kluid); });
    return code::Ok;
}

std::uint32_t Network::HoldLoad(std::uint32_t Kluid, std::optional<double> Load) {
    bool Found = false;
    for (auto& [K, D] : Devices_) {
        if (D.Scale && (Kluid == 0 || Kluid == K)) {
            D.Scale->HoldLoad(Now_, Load);
            Found = true;
        }
    }
    return Found ? code::Ok : code::DeviceNotInNetwork;
}

std::uint32_t Network::InjectIndication(std::uint32_t Kind, const TIndicationRecord* R,
                                        std::uint32_t DelayMs) {
    if (!R) return code::NullPointer;
    if (!Initialized_) return code::NotInitialized;
    if (Kind < KORVELSIM_READ || Kind > KORVELSIM_SEND) return code::InvalidParameter;
    const TIndicationRecord Copy = *R;
    At(Now_ + DelayMs, [this, Kind, Copy] { Deliver(Kind, Copy); });
    return code::Ok;
}

std::uint32_t Network::InjectStackError(std::uint32_t Code, std::uint32_t DelayMs) {
    if (!Initialized_) return code::NotInitialized;
    At(Now_ + DelayMs, [this, Code] { StackError(Code); });
    return code::Ok;
}

std::uint32_t Network::AddRule(const TKorvelSimRule* Rule) {
    if (!Rule) return code::NullPointer;
    if (Rule->Action < KORVELSIM_REFUSE || Rule->Action > KORVELSIM_SILENT ||
        Rule->Kind > KORVELSIM_SEND)
        return code::InvalidParameter;
    Rules_.push_back(*Rule);
    return code::Ok;
}

}  // namespace korvelsim
