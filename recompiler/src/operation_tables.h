#pragma once
// The four operation tables of instruction translation, keyed by mnemonic: two-input operations,
// one-input operations, conditional branches and stores. Instructions in none of them are either
// handled by a special rule of the translation or not handled at all.
#include <utility>
#include <vector>

#include "kit/mips/mips.h"
#include "recompiler/src/generator.h"

namespace zrv::recompiler {

const jit::TwoInputOp* find_two_input_op(mips::Mnemonic id);
const jit::OneInputOp* find_one_input_op(mips::Mnemonic id);
const jit::BranchOp* find_branch_op(mips::Mnemonic id);
const jit::MemoryStoreOp* find_store_op(mips::Mnemonic id);

// Every row, for checks of the tables themselves.
const std::vector<std::pair<mips::Mnemonic, jit::TwoInputOp>>& two_input_ops();
const std::vector<std::pair<mips::Mnemonic, jit::OneInputOp>>& one_input_ops();
const std::vector<std::pair<mips::Mnemonic, jit::BranchOp>>& branch_ops();
const std::vector<std::pair<mips::Mnemonic, jit::MemoryStoreOp>>& store_ops();

}  // namespace zrv::recompiler
