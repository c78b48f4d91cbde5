/*
 * Describes MIPS instructions as data: each row names a generic operation, where its inputs come
 * from, how they are transformed, where the result goes and whether floating-point handling is
 * needed. Four tables cover two-input operations, one-input operations, branches and stores. Each
 * is built on first use and then kept for the rest of the program. Lookups go through an index of
 * pointers into those tables, so a table must not change once it has been searched. A mnemonic
 * without a row yields null, which is how a caller learns that the table does not cover it.
 */
#include "recompiler/src/operation_tables.h"

#include <array>

namespace zrv::recompiler {

namespace {

using M = mips::Mnemonic;
using K = jit::OperandKind;
using T = jit::OperandTransform;
using B = jit::BinaryOpType;
using U = jit::UnaryOpType;
using S = jit::StoreOpType;

// Names for the trailing flags, so that a row reads kFloatMode, kNan instead of a run of bare true
// values. They are positional: the NaN flag can't be given without the float-mode flag before it.
constexpr bool kFloatMode = true, kNan = true, kLink = true, kLikely = true;

// Operand order matters in these rows: for subtraction, shifts and comparisons the first input is
// the left-hand side. The first transform belongs to the first input and the second to the second.
std::vector<std::pair<M, jit::TwoInputOp>> build_two_input_ops() {
    std::vector<std::pair<M, jit::TwoInputOp>> rows;
    auto row = [&](M id, B op, K out, T t0, T t1, K in0, K in1, bool float_mode = false, bool nan = false) {
        rows.push_back({id, jit::TwoInputOp{op, out, t0, t1, in0, in1, float_mode, nan}});
    };
    // Integer arithmetic and logic.
    for (M id : {M::add, M::addu}) row(id, B::Add32, K::Rd, T::None, T::None, K::Rs, K::Rt);
    // negu is subu with register zero in the rs field, so reading rs as usual gives 0 - rt and no
    // separate negate operation is needed.
    row(M::negu, B::Sub32, K::Rd, T::None, T::None, K::Rs, K::Rt);
    // The mnemonic that traps on overflow and the one that does not get identical rows, so nothing
    // in the row tells them apart.
    for (M id : {M::sub, M::subu}) row(id, B::Sub32, K::Rd, T::None, T::None, K::Rs, K::Rt);
    for (M id : {M::dadd, M::daddu}) row(id, B::Add64, K::Rd, T::None, T::None, K::Rs, K::Rt);
    for (M id : {M::dsub, M::dsubu}) row(id, B::Sub64, K::Rd, T::None, T::None, K::Rs, K::Rt);
    // The immediate forms have no rd field and write to rt. The immediate is sign-extended: 0xFFFF
    // adds -1.
    for (M id : {M::addi, M::addiu}) row(id, B::Add32, K::Rt, T::None, T::None, K::Rs, K::ImmS16);
    for (M id : {M::daddi, M::daddiu}) row(id, B::Add64, K::Rt, T::None, T::None, K::Rs, K::ImmS16);
    row(M::and_, B::And64, K::Rd, T::None, T::None, K::Rs, K::Rt);
    row(M::or_, B::Or64, K::Rd, T::None, T::None, K::Rs, K::Rt);
    row(M::nor, B::Nor64, K::Rd, T::None, T::None, K::Rs, K::Rt);
    row(M::xor_, B::Xor64, K::Rd, T::None, T::None, K::Rs, K::Rt);
    // The logical immediates are zero-extended, unlike the arithmetic ones: andi with 0xFFFF keeps
    // the low 16 bits, where a sign-extended mask would keep all 64.
    row(M::andi, B::And64, K::Rt, T::None, T::None, K::Rs, K::ImmU16);
    row(M::ori, B::Or64, K::Rt, T::None, T::None, K::Rs, K::ImmU16);
    row(M::xori, B::Xor64, K::Rt, T::None, T::None, K::Rs, K::ImmU16);
    // Shifts: the variable forms take their count from rs, reduced to the operand width.
    row(M::sllv, B::Sll32, K::Rd, T::None, T::Mask5, K::Rt, K::Rs);
    row(M::dsllv, B::Sll64, K::Rd, T::None, T::Mask6, K::Rt, K::Rs);
    // The upper half must be cleared before a 32-bit logical right shift, because registers hold
    // words sign-extended. For 0xFFFFFFFF80000000 shifted by 4, the value becomes 0x80000000 and
    // the result 0x08000000; without this, copies of the sign bit would move down into the word.
    row(M::srlv, B::Srl32, K::Rd, T::ZeroExtend32, T::Mask5, K::Rt, K::Rs);
    row(M::dsrlv, B::Srl64, K::Rd, T::Unsigned64, T::Mask6, K::Rt, K::Rs);
    // The arithmetic right shifts need a signed input so that the vacated bits are filled with the
    // sign: 0xFFFFFFFF80000000 shifted by 4 gives 0xFFFFFFFFF8000000.
    row(M::srav, B::Sra32, K::Rd, T::Signed64, T::Mask5, K::Rt, K::Rs);
    row(M::dsrav, B::Sra64, K::Rd, T::Signed64, T::Mask6, K::Rt, K::Rs);
    // A count taken from the instruction needs no mask, as its field is five bits wide and can't
    // exceed 31.
    row(M::sll, B::Sll32, K::Rd, T::None, T::None, K::Rt, K::Sa);
    row(M::dsll, B::Sll64, K::Rd, T::None, T::None, K::Rt, K::Sa);
    // The five-bit field can't express counts of 32 and up, so the "32" forms add 32 to it: a
    // field of 4 shifts by 36.
    row(M::dsll32, B::Sll64, K::Rd, T::None, T::None, K::Rt, K::Sa32);
    row(M::srl, B::Srl32, K::Rd, T::ZeroExtend32, T::None, K::Rt, K::Sa);
    row(M::dsrl, B::Srl64, K::Rd, T::Unsigned64, T::None, K::Rt, K::Sa);
    row(M::dsrl32, B::Srl64, K::Rd, T::Unsigned64, T::None, K::Rt, K::Sa32);
    row(M::sra, B::Sra32, K::Rd, T::Signed64, T::None, K::Rt, K::Sa);
    row(M::dsra, B::Sra64, K::Rd, T::Signed64, T::None, K::Rt, K::Sa);
    row(M::dsra32, B::Sra64, K::Rd, T::Signed64, T::None, K::Rt, K::Sa32);
    // Comparisons; sltiu compares unsigned against the sign-extended immediate.
    row(M::slt, B::Less, K::Rd, T::Signed64, T::Signed64, K::Rs, K::Rt);
    // Signedness comes from the transforms, since slt and sltu share one Less operation. With rs =
    // -1 and rt = 1, slt gives 1; sltu sees 0xFFFFFFFFFFFFFFFF and gives 0.
    row(M::sltu, B::Less, K::Rd, T::Unsigned64, T::Unsigned64, K::Rs, K::Rt);
    row(M::slti, B::Less, K::Rt, T::Signed64, T::None, K::Rs, K::ImmS16);
    // With rs = 5 and an immediate of -1 the comparison is 5 < 0xFFFFFFFFFFFFFFFF, which gives 1.
    row(M::sltiu, B::Less, K::Rt, T::Unsigned64, T::None, K::Rs, K::ImmS16);
    // Floating-point arithmetic.
    const std::array<std::pair<M, B>, 4> single_ops = {
        {{M::add_s, B::AddFloat}, {M::sub_s, B::SubFloat}, {M::mul_s, B::MulFloat}, {M::div_s, B::DivFloat}}};
    // Arithmetic sets both flags; the compares further down set float mode alone.
    for (auto [id, op] : single_ops) row(id, op, K::Fd, T::None, T::None, K::Fs, K::Ft, kFloatMode, kNan);
    const std::array<std::pair<M, B>, 4> double_ops = {{{M::add_d, B::AddDouble},
                                                        {M::sub_d, B::SubDouble},
                                                        {M::mul_d, B::MulDouble},
                                                        {M::div_d, B::DivDouble}}};
    for (auto [id, op] : double_ops) {
        row(id, op, K::FdDouble, T::None, T::None, K::FsDouble, K::FtDouble, kFloatMode, kNan);
    }
    // Floating-point compares: ordered, unordered and signalling variants translate alike.
    const std::array<std::pair<std::array<M, 4>, B>, 4> single_compares = {{
        {{M::c_eq_s, M::c_seq_s, M::c_ueq_s, M::c_ngl_s}, B::EqualFloat},
        {{M::c_olt_s, M::c_lt_s, M::c_ult_s, M::c_nge_s}, B::LessFloat},
        {{M::c_ole_s, M::c_le_s, M::c_ule_s, M::c_ngt_s}, B::LessEqFloat},
        {{M::c_f_s, M::c_sf_s, M::c_un_s, M::c_ngle_s}, B::False},
    }};
    // Each inner list holds four mnemonics that share one comparison, so this loop adds 16 rows.
    // The result goes to the condition flag, which the bc1f and bc1t branch rows read back.
    for (const auto& [ids, op] : single_compares) {
        for (M id : ids) row(id, op, K::FpCond, T::None, T::None, K::Fs, K::Ft, kFloatMode);
    }
    const std::array<std::pair<std::array<M, 4>, B>, 4> double_compares = {{
        {{M::c_eq_d, M::c_deq_d, M::c_ueq_d, M::c_ngl_d}, B::EqualDouble},
        {{M::c_olt_d, M::c_lt_d, M::c_ult_d, M::c_nge_d}, B::LessDouble},
        {{M::c_ole_d, M::c_le_d, M::c_ule_d, M::c_ngt_d}, B::LessEqDouble},
        {{M::c_f_d, M::c_df_d, M::c_un_d, M::c_ngle_d}, B::False},
    }};
    for (const auto& [ids, op] : double_compares) {
        for (M id : ids) row(id, op, K::FpCond, T::None, T::None, K::FsDouble, K::FtDouble, kFloatMode);
    }
    // Loads: the address is rs + the sign-extended immediate.
    const std::array<std::pair<M, B>, 11> loads = {{{M::ld, B::LoadDouble},
                                                    {M::lw, B::LoadWord},
                                                    {M::lwu, B::LoadWordUnsigned},
                                                    {M::lh, B::LoadHalf},
                                                    {M::lhu, B::LoadHalfUnsigned},
                                                    {M::lb, B::LoadByte},
                                                    {M::lbu, B::LoadByteUnsigned},
                                                    {M::ldl, B::LoadDoubleLeft},
                                                    {M::ldr, B::LoadDoubleRight},
                                                    {M::lwl, B::LoadWordLeft},
                                                    {M::lwr, B::LoadWordRight}}};
    for (auto [id, op] : loads) row(id, op, K::Rt, T::None, T::None, K::Rs, K::ImmS16);
    // The same word load as lw; the destination alone differs, being the word of float register
    // ft. ldc1 likewise reuses the ld operation, but also sets the float-mode flag.
    row(M::lwc1, B::LoadWord, K::FtWord, T::None, T::None, K::Rs, K::ImmS16);
    row(M::ldc1, B::LoadDouble, K::FtBits, T::None, T::None, K::Rs, K::ImmS16, kFloatMode);
    return rows;
}

// Rows with a single input and no transform field, so any sign extension or conversion has to be
// part of the operation itself.
std::vector<std::pair<M, jit::OneInputOp>> build_one_input_ops() {
    std::vector<std::pair<M, jit::OneInputOp>> rows;
    auto row = [&](M id, U op, K out, K in, bool float_mode = false, bool nan = false) {
        rows.push_back({id, jit::OneInputOp{op, out, in, float_mode, nan}});
    };
    row(M::lui, U::LoadUpper, K::Rt, K::ImmU16);
    row(M::mthi, U::Move, K::Hi, K::Rs);
    row(M::mtlo, U::Move, K::Lo, K::Rs);
    row(M::mfhi, U::Move, K::Rd, K::Hi);
    row(M::mflo, U::Move, K::Rd, K::Lo);
    row(M::mtc1, U::Move, K::FsWord, K::Rt);
    row(M::dmtc1, U::Move, K::FsBits, K::Rt);
    // Unlike mtc1, this can't be a plain move: a 32-bit value has to be sign-extended in a general
    // register, so 0x80000000 becomes 0xFFFFFFFF80000000. dmfc1 moves all 64 bits and needs no
    // extension.
    row(M::mfc1, U::SignExtendWord, K::Rt, K::FsWord);
    row(M::dmfc1, U::Move, K::Rt, K::FsBits);
    // A move sets float mode but not the NaN flag, while negate and absolute value below set both.
    row(M::mov_s, U::Move, K::Fd, K::Fs, kFloatMode);
    row(M::mov_d, U::Move, K::FdDouble, K::FsDouble, kFloatMode);
    row(M::neg_s, U::NegFloat, K::Fd, K::Fs, kFloatMode, kNan);
    row(M::abs_s, U::AbsFloat, K::Fd, K::Fs, kFloatMode, kNan);
    row(M::sqrt_s, U::SqrtFloat, K::Fd, K::Fs, kFloatMode, kNan);
    row(M::neg_d, U::NegDouble, K::FdDouble, K::FsDouble, kFloatMode, kNan);
    row(M::abs_d, U::AbsDouble, K::FdDouble, K::FsDouble, kFloatMode, kNan);
    row(M::sqrt_d, U::SqrtDouble, K::FdDouble, K::FsDouble, kFloatMode, kNan);
    // The source is an integer held in a float register, so it is read as a word and not as a
    // float. The conversions to integer do the reverse and write a word or raw 64-bit bits.
    row(M::cvt_s_w, U::FloatFromWord, K::Fd, K::FsWord, kFloatMode);
    row(M::cvt_d_w, U::DoubleFromWord, K::FdDouble, K::FsWord, kFloatMode);
    row(M::cvt_w_s, U::WordFromFloat, K::FdWord, K::Fs, kFloatMode);
    row(M::cvt_w_d, U::WordFromDouble, K::FdWord, K::FsDouble, kFloatMode);
    row(M::cvt_d_s, U::DoubleFromFloat, K::FdDouble, K::Fs, kFloatMode, kNan);
    row(M::cvt_s_d, U::FloatFromDouble, K::Fd, K::FsDouble, kFloatMode, kNan);
    row(M::cvt_d_l, U::DoubleFromLong, K::FdDouble, K::FsBits, kFloatMode);
    row(M::cvt_s_l, U::FloatFromLong, K::Fd, K::FsBits, kFloatMode);
    row(M::cvt_l_d, U::LongFromDouble, K::FdBits, K::FsDouble, kFloatMode, kNan);
    row(M::cvt_l_s, U::LongFromFloat, K::FdBits, K::Fs, kFloatMode, kNan);
    // The long-result trunc, round, ceil and floor forms are in no table.
    row(M::trunc_w_s, U::TruncWordFromFloat, K::FdWord, K::Fs, kFloatMode);
    // These differ from cvt_w in that the mnemonic fixes the rounding direction instead of the
    // current mode. By the MIPS definitions -2.5 becomes -2 for trunc, round (ties to even) and
    // ceil, and -3 for floor.
    row(M::trunc_w_d, U::TruncWordFromDouble, K::FdWord, K::FsDouble, kFloatMode);
    row(M::round_w_s, U::RoundWordFromFloat, K::FdWord, K::Fs, kFloatMode);
    row(M::round_w_d, U::RoundWordFromDouble, K::FdWord, K::FsDouble, kFloatMode);
    row(M::ceil_w_s, U::CeilWordFromFloat, K::FdWord, K::Fs, kFloatMode);
    row(M::ceil_w_d, U::CeilWordFromDouble, K::FdWord, K::FsDouble, kFloatMode);
    row(M::floor_w_s, U::FloorWordFromFloat, K::FdWord, K::Fs, kFloatMode);
    row(M::floor_w_d, U::FloorWordFromDouble, K::FdWord, K::FsDouble, kFloatMode);
    return rows;
}

std::vector<std::pair<M, jit::BranchOp>> build_branch_ops() {
    std::vector<std::pair<M, jit::BranchOp>> rows;
    // Adds the normal and the likely form of a branch together, so that they can differ in nothing
    // but the last flag. In the likely form the MIPS delay slot runs only if the branch is taken.
    auto pair = [&](M normal, M likely, B cmp, T t0, K in0, K in1, bool link = false) {
        rows.push_back({normal, jit::BranchOp{cmp, t0, T::None, in0, in1, link, false}});
        rows.push_back({likely, jit::BranchOp{cmp, t0, T::None, in0, in1, link, kLikely}});
    };
    pair(M::beq, M::beql, B::Equal, T::None, K::Rs, K::Rt);
    pair(M::bne, M::bnel, B::NotEqual, T::None, K::Rs, K::Rt);
    // Comparisons with zero need the signed view: taken as unsigned, every value would be >= 0 and
    // bgez would always branch. beq and bne need no transform, since equality does not depend on
    // sign.
    pair(M::bgez, M::bgezl, B::GreaterEq, T::Signed64, K::Rs, K::Zero);
    pair(M::bgtz, M::bgtzl, B::Greater, T::Signed64, K::Rs, K::Zero);
    pair(M::blez, M::blezl, B::LessEq, T::Signed64, K::Rs, K::Zero);
    pair(M::bltz, M::bltzl, B::Less, T::Signed64, K::Rs, K::Zero);
    pair(M::bgezal, M::bgezall, B::GreaterEq, T::Signed64, K::Rs, K::Zero, kLink);
    pair(M::bltzal, M::bltzall, B::Less, T::Signed64, K::Rs, K::Zero, kLink);
    // The condition flag is compared with zero: bc1f branches when it equals 0, bc1t when it does
    // not.
    pair(M::bc1f, M::bc1fl, B::Equal, T::None, K::FpCond, K::Zero);
    pair(M::bc1t, M::bc1tl, B::NotEqual, T::None, K::FpCond, K::Zero);
    return rows;
}

// A store row names just the operation and the source of the value; the address operands are not
// part of it. Integer stores take rt, while the float stores take the 64 bits or the word of ft.
std::vector<std::pair<M, jit::MemoryStoreOp>> build_store_ops() {
    return {{M::sd, {S::StoreDouble, K::Rt}},        {M::sdl, {S::StoreDoubleLeft, K::Rt}},
            {M::sdr, {S::StoreDoubleRight, K::Rt}},  {M::sw, {S::StoreWord, K::Rt}},
            {M::swl, {S::StoreWordLeft, K::Rt}},     {M::swr, {S::StoreWordRight, K::Rt}},
            {M::sh, {S::StoreHalf, K::Rt}},          {M::sb, {S::StoreByte, K::Rt}},
            {M::sdc1, {S::StoreDoubleFloat, K::FtBits}}, {M::swc1, {S::StoreWordFloat, K::FtWord}}};
}

// A row per mnemonic, found by indexing: the lookup runs once per translated instruction.
template <typename Row>
class RowIndex {
public:
    // Keeps pointers to the rows and copies nothing, so the vector must outlive the index and must
    // not grow afterwards. If a mnemonic had two rows, the later one would win.
    explicit RowIndex(const std::vector<std::pair<M, Row>>& rows) {
        for (const auto& [id, row] : rows) index_[size_t(id)] = &row;
    }
    // Gives null both for an id outside the enumeration and for one without a row in this table.
    const Row* find(M id) const { return size_t(id) < index_.size() ? index_[size_t(id)] : nullptr; }

private:
    // The empty braces matter: they set the slots to null, and slots without a row stay that way.
    std::array<const Row*, size_t(M::count)> index_{};
};

template <typename Row>
const Row* find_row(const std::vector<std::pair<M, Row>>& rows, M id) {
    // There is one index per row type, built from the vector passed on the first call; the
    // argument is ignored after that. This works because each of the four row types belongs to
    // exactly one table. A second table with the same row type would be answered from the first
    // one's index.
    static const RowIndex<Row> index(rows);
    return index.find(id);
}

}  // namespace

// The local static is built once, on the first call, even if several threads arrive together. It
// is never changed or moved afterwards, which keeps the pointers handed out by the find functions
// valid.
const std::vector<std::pair<M, jit::TwoInputOp>>& two_input_ops() {
    static const auto rows = build_two_input_ops();
    return rows;
}
const std::vector<std::pair<M, jit::OneInputOp>>& one_input_ops() {
    static const auto rows = build_one_input_ops();
    return rows;
}
const std::vector<std::pair<M, jit::BranchOp>>& branch_ops() {
    static const auto rows = build_branch_ops();
    return rows;
}
const std::vector<std::pair<M, jit::MemoryStoreOp>>& store_ops() {
    static const auto rows = build_store_ops();
    return rows;
}

// The result points into the shared table, so the caller must not free it and has to check for
// null.
const jit::TwoInputOp* find_two_input_op(M id) { return find_row(two_input_ops(), id); }
const jit::OneInputOp* find_one_input_op(M id) { return find_row(one_input_ops(), id); }
const jit::BranchOp* find_branch_op(M id) { return find_row(branch_ops(), id); }
const jit::MemoryStoreOp* find_store_op(M id) { return find_row(store_ops(), id); }

}  // namespace zrv::recompiler
