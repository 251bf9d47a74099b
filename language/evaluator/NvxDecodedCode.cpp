// Reading byte code into TNvxDecodedCode. The translator follows the
// reference walker's own descent (NvxCoreSolver.cpp: EvalExpression,
// EvalTerm, EvalFactor, EvalOperand; NvxCoreSolverLoops.cpp: EvalNLoop) byte
// for byte, so each position it records is the one the walker reaches, and
// it gives up wherever the walker would do something it does not model.

#include "language/evaluator/NvxDecodedCode.h"

#include <algorithm>

#include "language/evaluator/NvxDecodedArguments.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVarsVariables.h"

class TNvxCodeTranslator {
public:
  TNvxCodeTranslator(std::string_view Code, TNvxDecodedCode& Out) : code_(Code), out_(Out) {}

  int32_t Statement(int32_t Start) {
    // Calls count the walker's nesting from the statement's own first factor.
    const TNvxScopedValue<int32_t> base(statementBase_, depth_);
    position_ = Start;
    TNvxDecodedStatement statement;
    statement.Start = Start;
    const int32_t first = Peek();
    if ((first == NvxCode::Variable || first == NvxCode::VariableRead) && ByteAt(Start + 3) == NvxCode::Assign) {
      if (!AssignStatement(statement)) return -1;
    } else if (first == NvxCode::ArrayElement && AssignsElement(Start)) {
      if (!ElementStatement(statement)) return -1;
    } else if (first == NvxCode::NLoop && LoopIsStatement(Start)) {
      if (!LoopStatement(statement)) return -1;
    } else {
      statement.Expression = Expression();
      if (statement.Expression < 0) return -1;
      statement.End = position_;
    }
    out_.statements_.push_back(std::move(statement));
    return static_cast<int32_t>(out_.statements_.size()) - 1;
  }

  int32_t MaxDepth() const noexcept { return maxDepth_; }

private:
  // An element at Start that ":=" follows: read once to find its end, then
  // everything it added put back.
  bool AssignsElement(int32_t Start) {
    const int32_t saved = position_;
    const size_t nodes = out_.nodes_.size();
    const size_t variables = out_.variables_.size();
    const size_t statements = out_.statements_.size(); // loops inside the indexes
    const size_t bodies = out_.bodies_.size();
    const bool calls = out_.hasCalls_;
    position_ = Start + 1;
    const bool assigned = ElementIndexes() >= 0 && Peek() == NvxCode::Assign;
    position_ = saved;
    out_.nodes_.resize(nodes);
    heights_.resize(nodes);
    out_.variables_.resize(variables);
    out_.statements_.resize(statements);
    out_.bodies_.resize(bodies);
    out_.hasCalls_ = calls;
    return assigned;
  }

private:
  // Deeper code is left to the walker, whose guard measures the stack.
  static constexpr int32_t kMaxDepth = 200;

  int32_t ByteAt(int32_t Position) const noexcept {
    return Position >= 1 && Position <= static_cast<int32_t>(code_.size())
               ? static_cast<uint8_t>(code_[static_cast<size_t>(Position - 1)])
               : -1;
  }
  int32_t Peek() const noexcept { return ByteAt(position_); }
  bool AtEnd() const noexcept { return position_ > static_cast<int32_t>(code_.size()); }
  bool Accept(uint8_t Byte) noexcept {
    if (Peek() != Byte) return false;
    ++position_;
    return true;
  }
  uint16_t Word() noexcept {
    const auto word = static_cast<uint16_t>(ByteAt(position_) | (ByteAt(position_ + 1) << 8));
    position_ += 2;
    return word;
  }

  // The variable's place among the code's variables, given one on first use.
  uint16_t Local(uint16_t Number) {
    std::vector<uint16_t>& variables = out_.variables_;
    for (size_t k = 0; k < variables.size(); ++k)
      if (variables[k] == Number) return static_cast<uint16_t>(k);
    variables.push_back(Number);
    return static_cast<uint16_t>(variables.size() - 1);
  }

  // A node, or -1 where the tree would grow taller than the runs' recursion
  // may go (a long chain of operators, which the walker reads in a loop).
  // Below: the height of what the node runs besides its operands (a loop's body).
  int32_t Add(TNvxDecodedNode Node, int32_t Below = 0) {
    int32_t height = 1 + std::max({Height(Node.Left), Height(Node.Right), Height(Node.Count), Below});
    for (const int32_t below : Node.Choices) height = std::max(height, 1 + Height(below));
    if (height > TNvxDecodedCode::kMaxHeight) return -1;
    using TOp = TNvxDecodedNode::TOp;
    Node.HasCall = Node.Op == TOp::Call || Node.Op == TOp::Builtin || Node.Op == TOp::RecordLoop ||
                   Node.Op == TOp::StackCall || Node.Op == TOp::Automation || Node.Op == TOp::Loop ||
                   Node.Op == TOp::Macro ||
                   Node.Op == TOp::AssignLinkPath || Node.Op == TOp::Assign ||
                   Node.Op == TOp::AssignElement || HasCall(Node.Left) || HasCall(Node.Right) ||
                   HasCall(Node.Count) || std::any_of(Node.Choices.begin(), Node.Choices.end(), [this](int32_t K) {
                     return HasCall(K);
                   });
    out_.hasCalls_ = out_.hasCalls_ || Node.HasCall;
    if (Node.Op == TOp::Call || Node.Op == TOp::StackCall || Node.Op == TOp::Automation)
      Node.Stores = Stores(Node.Right) ||
                    std::any_of(Node.Choices.begin(), Node.Choices.end(), [this](int32_t K) { return Stores(K); });
    out_.nodes_.push_back(std::move(Node));
    heights_.push_back(height);
    return static_cast<int32_t>(out_.nodes_.size()) - 1;
  }
  // The tallest of the nodes added from First on (a construct's).
  int32_t HeightSince(size_t First) const noexcept {
    const auto construct = heights_.begin() + static_cast<std::ptrdiff_t>(First);
    return construct == heights_.end() ? 0 : *std::max_element(construct, heights_.end());
  }
  int32_t Height(int32_t Index) const noexcept { return Index < 0 ? 0 : heights_[static_cast<size_t>(Index)]; }
  bool HasCall(int32_t Index) const noexcept { return Index >= 0 && out_.nodes_[static_cast<size_t>(Index)].HasCall; }
  int32_t Binary(TNvxDecodedNode::TOp Op, int32_t Left, int32_t Right) {
    TNvxDecodedNode node;
    node.Op = Op;
    node.Left = Left;
    node.Right = Right;
    return Add(std::move(node));
  }

  // One level deeper in the walker's recursion; false past the limit.
  bool Enter() noexcept {
    if (++depth_ > kMaxDepth) return false;
    if (depth_ > maxDepth_) maxDepth_ = depth_;
    return true;
  }

  // After a statement: a 0 byte is passed over; a conversion or a rounding
  // of the statement's value is the walker's.
  bool NoTail() noexcept {
    if (!Accept(0) && Peek() == NvxCode::Convert) return false;
    return Peek() != NvxCode::Semicolon;
  }

  // After an expression, as ApplyConversion and ApplyRounding read it: a 0
  // byte is passed over, else a conversion ("as", 186 and the kind) applies;
  // then ";" and an integer constant or a variable rounds. A ";" without
  // either stays for the walker's caller: such a code is the walker's.
  int32_t Tail(int32_t Node) {
    if (!Accept(0) && Accept(NvxCode::Convert)) {
      if (position_ + 1 > static_cast<int32_t>(code_.size())) return -1;
      TNvxDecodedNode node;
      node.Op = TNvxDecodedNode::TOp::Convert;
      node.Left = Node;
      node.Variable = Word();
      if ((Node = Add(std::move(node))) < 0) return -1;
    }
    if (Peek() != NvxCode::Semicolon) return Node;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::Round;
    node.Left = Node;
    int32_t at = position_ + 2; // past ";" and the operand's byte
    switch (ByteAt(position_ + 1)) {
      case NvxCode::Int64Const:
      case NvxCode::WordConst:
      case NvxCode::ByteConst: {
        int64_t decimals = 0;
        if (ReadCodeInteger(code_, at, decimals) != 0) return -1;
        node.Constant.SetInteger(decimals);
        break;
      }
      case NvxCode::Variable:
        if (ReadCodeWord(code_, at, node.Variable) != 0) return -1;
        node.Written = true;
        break;
      default: return -1;
    }
    position_ = at;
    return Add(std::move(node));
  }

  int32_t Expression() {
    int32_t node = Term();
    while (node >= 0) {
      const int32_t op = Peek();
      if (op != NvxCode::Plus && op != NvxCode::Minus) break;
      ++position_;
      const int32_t right = Term();
      if (right < 0) return -1;
      node = Binary(op == NvxCode::Plus ? TNvxDecodedNode::TOp::Add : TNvxDecodedNode::TOp::Subtract, node, right);
    }
    return node < 0 ? -1 : Tail(node);
  }

  int32_t Term() {
    int32_t node = Factor();
    while (node >= 0) {
      TNvxDecodedNode::TOp op;
      switch (Peek()) {
        case NvxCode::Multiply: op = TNvxDecodedNode::TOp::Multiply; break;
        case NvxCode::Divide: op = TNvxDecodedNode::TOp::Divide; break;
        case NvxCode::Mod: op = TNvxDecodedNode::TOp::Mod; break;
        case NvxCode::Div: op = TNvxDecodedNode::TOp::Div; break;
        default: return node;
      }
      ++position_;
      const int32_t right = Factor();
      if (right < 0) return -1;
      node = Binary(op, node, right);
    }
    return node;
  }

  int32_t Factor() {
    if (AtEnd() || !Enter()) return -1;
    const auto byte = static_cast<uint8_t>(Peek());
    ++position_;
    int32_t node = Operand(byte);
    // Members of the object just produced, read within the factor.
    while (node >= 0 && Accept(NvxCode::MemberStep)) node = MemberOf(node);
    // A substring, read within the factor as the walker reads it.
    if (node >= 0 && Peek() == NvxCode::OpenBracket) node = Substring(node);
    --depth_;
    return node;
  }

  // "[" start ["," count] "]" after the factor Text.
  int32_t Substring(int32_t Text) {
    ++position_;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::Substring;
    node.Left = Text;
    if ((node.Right = Expression()) < 0) return -1;
    if (Accept(NvxCode::And) && (node.Count = Expression()) < 0) return -1;
    // A second "[" right after is not the walker's substring: left to it.
    if (!Accept(NvxCode::CloseBracket) || Peek() == NvxCode::OpenBracket) return -1;
    return Add(std::move(node));
  }

  int32_t Operand(uint8_t Byte) {
    TNvxDecodedNode node;
    switch (Byte) {
      case NvxCode::Open: {
        const int32_t inner = Expression();
        if (inner < 0 || !Accept(NvxCode::Close)) return -1;
        return inner;
      }
      case NvxCode::Plus:
      case NvxCode::Minus: {
        const int32_t operand = Factor();
        if (operand < 0) return -1;
        node.Op = Byte == NvxCode::Plus ? TNvxDecodedNode::TOp::Identity : TNvxDecodedNode::TOp::Negate;
        node.Left = operand;
        return Add(std::move(node));
      }
      case NvxCode::Null:
        node.Constant.SetNull();
        return Add(std::move(node));
      case NvxCode::ByteConst:
        if (AtEnd()) return -1;
        node.Constant.SetInteger(Peek());
        ++position_;
        return Add(std::move(node));
      case NvxCode::RealConst:
      case NvxCode::StringConst:
      case NvxCode::Int64Const:
      case NvxCode::WordConst:
      case NvxCode::TimeConst:
      case NvxCode::DateConst:
      case NvxCode::DateTimeConst:
        --position_;
        if (ReadCodeConstant(code_, position_, node.Constant) != 0) return -1;
        return Add(std::move(node));
      case NvxCode::Embedded: { // an embedded list: its code as a text, one unit per byte
        std::string bytes;
        if (ReadCodeAnsiString(code_, position_, bytes) != 0) return -1;
        std::u16string units(bytes.size(), u'\0');
        std::transform(bytes.begin(), bytes.end(), units.begin(), [](char c) { return char16_t(uint8_t(c)); });
        node.Constant.SetString(std::move(units));
        return Add(std::move(node));
      }
      case NvxCode::Field: {
        --position_;
        TNvxFieldRef field;
        if (ReadCodeField(code_, position_, field) != 0 || Peek() == NvxCode::Assign) return -1;
        node.Op = TNvxDecodedNode::TOp::Field;
        node.Slot = static_cast<uint8_t>(field.Slot);
        node.Column = static_cast<int16_t>(field.Column);
        return Add(std::move(node));
      }
      case NvxCode::LinkPath: {
        // Read, or assigned (":=" and the rest of the expression, as EvalLinkPath reads it).
        --position_;
        TNvxLinkPath path;
        if (ReadCodeLinkPath(code_, position_, path) != 0 || out_.paths_.size() > UINT16_MAX) return -1;
        node.Op = TNvxDecodedNode::TOp::LinkPath;
        node.Variable = static_cast<uint16_t>(out_.paths_.size());
        out_.paths_.push_back(path);
        if (Accept(NvxCode::Assign)) {
          node.Op = TNvxDecodedNode::TOp::AssignLinkPath;
          if ((node.Left = Expression()) < 0) return -1;
        }
        return Add(std::move(node));
      }
      case NvxCode::Fields: return FieldList();
      case NvxCode::Table: // a slot's number, of the slot's level
        if (AtEnd()) return -1;
        node.Op = TNvxDecodedNode::TOp::Table;
        node.Slot = static_cast<uint8_t>(Peek());
        ++position_;
        return Add(std::move(node));
      case NvxCode::HostName: { // a module's name, passed over: an empty text
        std::string name;
        if (ReadCodeShortString(code_, position_, name) != 0) return -1;
        node.Constant.SetString(u"");
        return Add(std::move(node));
      }
      case NvxCode::All: // all columns: a text of the marker alone, of level 1
        node.Op = TNvxDecodedNode::TOp::All;
        node.Constant.SetString(std::u16string(1, char16_t{NvxCode::All}));
        return Add(std::move(node));
      case NvxCode::NLoop: return InnerLoop();
      case NvxCode::ExecMacro: return Macro();
      case NvxCode::GroupText:
      case NvxCode::GroupSearch:
      case NvxCode::GroupDateTime:
      case NvxCode::GroupNumeric:
      case NvxCode::GroupTable:
      case NvxCode::GroupMisc:
      case NvxCode::GroupTextFile:
      case NvxCode::GroupAttribute: return BuiltinCall(Byte);
      case NvxCode::Print: return Printed();
      case NvxCode::ArrayElement:
        // Not indexed: an array named whole (an argument a built-in reads as such).
        return ByteAt(position_ + 3) == NvxCode::OpenBracket ? ArrayElement() : WholeArray();
      case NvxCode::Select:
      case NvxCode::LinkLoop:
      case NvxCode::Exists:
      case NvxCode::CountLoop:
      case NvxCode::SumLoop: return RecordLoop(Byte);
      case NvxCode::Choice: return Choice();
      case NvxCode::Procedure: return ProcedureCall();
      case NvxCode::Property:
      case NvxCode::Method:
      case NvxCode::External:
      case NvxCode::GlobalMember: return StackCall(Byte, -1);
      case NvxCode::OleMember: return AutomationCall(-1);
      case NvxCode::ChoiceTable: return PositionList();
      case NvxCode::Variable:
      case NvxCode::VariableRead:
        if (position_ + 1 > static_cast<int32_t>(code_.size())) return -1;
        node.Op = TNvxDecodedNode::TOp::Variable;
        node.Written = Byte == NvxCode::Variable;
        node.Variable = Word();
        node.Local = Local(node.Variable);
        if (Accept(NvxCode::Assign)) { // an assignment inside an expression, as EvalVariable makes it
          node.Op = TNvxDecodedNode::TOp::Assign;
          if ((node.Left = Expression()) < 0) return -1;
        }
        return Add(std::move(node));
      default: return -1;
    }
  }

  // An array's element: its number, its dimension count, "[" index
  // {"," index} "]"; as EvalArrayElement reads it. Assigned (":=" after it)
  // inside an expression, the value assigned is the node's Left; as a whole
  // statement see ElementStatement.
  int32_t ArrayElement() {
    const int32_t node = ElementIndexes();
    if (node < 0 || !Accept(NvxCode::Assign)) return node;
    const int32_t value = Expression();
    if (value < 0) return -1;
    TNvxDecodedNode assigned = out_.nodes_[static_cast<size_t>(node)];
    assigned.Op = TNvxDecodedNode::TOp::AssignElement;
    assigned.Left = value;
    return Add(std::move(assigned));
  }

  // A text to print (NvxDecodedArguments.h).
  int32_t Printed() {
    TNvxDecodedNode node;
    node.Nesting = depth_ - statementBase_;
    return NvxReadPrintedText(code_, position_, out_.fieldLists_, node) ? Add(std::move(node)) : -1;
  }

  // A field list (NvxDecodedArguments.h).
  int32_t FieldList() {
    TNvxDecodedNode node;
    return NvxReadFieldList(code_, position_, out_.fieldLists_, node) ? Add(std::move(node)) : -1;
  }

  // An array named whole: its number and dimension count, as ReadWholeArray reads them.
  int32_t WholeArray() {
    if (position_ + 2 > static_cast<int32_t>(code_.size())) return -1;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::WholeArray;
    node.Variable = Word();
    ++position_;
    return Add(std::move(node));
  }

  int32_t ElementIndexes() {
    if (position_ + 2 > static_cast<int32_t>(code_.size())) return -1;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::ArrayElement;
    node.Variable = Word();
    const int32_t dimensions = Peek();
    ++position_;
    if (dimensions < 1 || dimensions > TNvxArrayBounds::kMaxDimensions || !Accept(NvxCode::OpenBracket)) return -1;
    for (int32_t k = 0; k < dimensions; ++k) {
      if (k > 0 && !Accept(NvxCode::And)) return -1;
      const int32_t index = Expression();
      if (index < 0) return -1;
      node.Choices.push_back(index);
    }
    if (!Accept(NvxCode::CloseBracket)) return -1;
    return Add(std::move(node));
  }

  // "a[i, ...] := expression", the whole statement: the element node holds
  // the indexes, Expression the value.
  bool ElementStatement(TNvxDecodedStatement& Statement) {
    if (!Enter()) return false;
    ++position_;
    Statement.Appended = ElementIndexes();
    if (Statement.Appended < 0 || !Accept(NvxCode::Assign)) return false;
    Statement.Expression = Expression();
    --depth_;
    if (Statement.Expression < 0) return false;
    Statement.InnerEnd = position_;
    if (Peek() == NvxCode::OpenBracket || !NoTail()) return false;
    Statement.End = position_;
    Statement.Kind = TNvxDecodedStatement::TKind::Element;
    return true;
  }

  // Choice: its table, the selector from the table's end, each choice from
  // its entry; the construct ends where the table says (EvalChoice).
  int32_t Choice() {
    --position_;
    TNvxChoiceTable table;
    if (ReadChoiceTable(code_, position_, table) != 0) return -1;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::Choice;
    if ((node.Left = Expression()) < 0) return -1;
    // A choice ends where the construct ends, as the walker bounds it.
    const TNvxScopedValue<std::string_view> bound(code_, code_.substr(0, size_t(table.End() - 1)));
    for (int32_t k = 1; k < table.Count; ++k) {
      position_ = table.ChoiceStart(k);
      const int32_t choice = Expression();
      if (choice < 0) return -1;
      node.Choices.push_back(choice);
    }
    position_ = table.End();
    return Add(std::move(node));
  }

  // A record loop: its construct, slots and argument, as EvalRecordLoop reads
  // them; the expression ends before a sorted suffix that may follow.
  int32_t RecordLoop(uint8_t Construct) {
    --position_;
    TNvxDecodedRecordLoop loop;
    std::string_view argument;
    if (ReadRecordLoop(code_, position_, loop.Slots, argument) != 0 || out_.loops_.size() > UINT16_MAX) return -1;
    loop.Argument = std::string(argument);
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::RecordLoop;
    node.Number = Construct;
    node.Nesting = depth_ - statementBase_;
    node.Variable = static_cast<uint16_t>(out_.loops_.size());
    out_.loops_.push_back(std::move(loop));
    return Add(std::move(node));
  }

  // The position list (Choice as the compiler's check reads it): the
  // selector, then each choice after its ","; its value is the text of the
  // positions of the "," bytes and of the end, known here once.
  int32_t PositionList() {
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::PositionList;
    if ((node.Left = Expression()) < 0) return -1;
    std::u16string offsets;
    while (Accept(NvxCode::And)) {
      offsets.push_back(static_cast<char16_t>(position_ - 1));
      const int32_t choice = Expression();
      if (choice < 0) return -1;
      node.Choices.push_back(choice);
    }
    offsets.push_back(static_cast<char16_t>(position_ - 1));
    node.Constant.SetString(std::move(offsets));
    return Add(std::move(node));
  }

  // A procedure call: its number, then "(" argument {"," argument} ")" when
  // arguments follow. Whether they match the procedure's parameters (count,
  // VAR, arrays) is decided per run, where the procedure is known; an array
  // named whole is no expression, so the walker takes such a call.
  int32_t ProcedureCall() {
    if (position_ + 1 > static_cast<int32_t>(code_.size())) return -1;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::Call;
    node.Variable = Word();
    node.Nesting = depth_ - statementBase_;
    if (node.Variable == 0) return -1; // the word Default: the walker's
    if (Accept(NvxCode::Open) && !Accept(NvxCode::Close)) { // empty brackets: no arguments
      do {
        const int32_t argument = Expression();
        if (argument < 0) return -1;
        node.Choices.push_back(argument);
      } while (Accept(NvxCode::And));
      if (!Accept(NvxCode::Close)) return -1;
    }
    return Add(std::move(node));
  }

  // The operand after the "." behind the object node Object, as the
  // walker's member step reads it: a member, an automation member, a
  // routine called with the object as the value given, or any other operand
  // (TOp::MemberStep; a procedure there is called for the object).
  int32_t MemberOf(int32_t Object) {
    if (AtEnd()) return -1;
    const auto byte = static_cast<uint8_t>(Peek());
    ++position_;
    switch (byte) {
      case NvxCode::Property:
      case NvxCode::Method:
      case NvxCode::External:
      case NvxCode::GlobalMember: return StackCall(byte, Object);
      case NvxCode::OleMember: return AutomationCall(Object);
      default: {
        TNvxDecodedNode node;
        node.Op = TNvxDecodedNode::TOp::MemberStep;
        node.Left = Object;
        if ((node.Right = Operand(byte)) < 0) return -1;
        return Add(std::move(node));
      }
    }
  }

  // An automation member of the object node Object (-1: the object the code
  // runs for, which the walker refuses): its name, then "(" argument {","
  // argument} ")" and ":=" with the value assigned, each where written.
  int32_t AutomationCall(int32_t Object) {
    std::u16string name;
    if (ReadCodeWideString(code_, position_, name) != 0 || out_.names_.size() > UINT16_MAX) return -1;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::Automation;
    node.Left = Object;
    node.Variable = static_cast<uint16_t>(out_.names_.size());
    node.Nesting = depth_ - statementBase_;
    out_.names_.push_back(std::move(name));
    if (Accept(NvxCode::Open) && !Accept(NvxCode::Close)) { // empty brackets: no arguments
      do node.Choices.push_back(Expression());
      while (node.Choices.back() >= 0 && Accept(NvxCode::And));
      if (node.Choices.back() < 0 || !Accept(NvxCode::Close)) return -1;
    }
    if (Accept(NvxCode::Assign) && (node.Right = Expression()) < 0) return -1;
    return Add(std::move(node));
  }

  // Whether node Index or one below it assigns a variable or an element,
  // which a replaying walker would store again.
  bool Stores(int32_t Index) const {
    if (Index < 0) return false;
    const TNvxDecodedNode& node = out_.nodes_[static_cast<size_t>(Index)];
    return node.Op == TNvxDecodedNode::TOp::Assign || node.Op == TNvxDecodedNode::TOp::AssignElement ||
           Stores(node.Left) || Stores(node.Right) || Stores(node.Count) ||
           std::any_of(node.Choices.begin(), node.Choices.end(), [this](int32_t K) { return Stores(K); });
  }

  // A member, global member or outside routine: its number, then ":=" and
  // the value for a property assigned, else "(" argument {"," argument} ")"
  // or nothing. Which arguments the signature takes is decided per run.
  int32_t StackCall(uint8_t Operand, int32_t Object) {
    if (position_ + 1 > static_cast<int32_t>(code_.size())) return -1;
    TNvxDecodedNode node;
    node.Op = TNvxDecodedNode::TOp::StackCall;
    node.GroupCode = Operand;
    node.Left = Object;
    node.Variable = Word();
    node.Nesting = depth_ - statementBase_;
    node.Written = Operand == NvxCode::Property && Accept(NvxCode::Assign);
    if (node.Written) {
      node.Choices.push_back(Expression());
    } else if (Accept(NvxCode::Open)) {
      do node.Choices.push_back(Expression());
      while (node.Choices.back() >= 0 && Accept(NvxCode::And));
      if (!Accept(NvxCode::Close)) return -1;
    }
    if (!node.Choices.empty() && node.Choices.back() < 0) return -1;
    return Add(std::move(node));
  }

  // A built-in of the groups of texts, dates, numbers and the miscellaneous
  // ones: its number, then "(" argument {"," argument} ")" or nothing; as
  // the group and its argument readers read it. The pure members of texts
  // are bound to their function (the second text of two left out where the
  // member allows it); the others to their group, which reads the argument
  // nodes (TNvxBuiltinCallState).
  int32_t BuiltinCall(uint8_t Group) {
    if (AtEnd()) return -1;
    TNvxDecodedNode node;
    node.Number = static_cast<uint8_t>(Peek());
    node.GroupCode = Group;
    ++position_;
    node.Nesting = depth_ - statementBase_;
    node.Written = Accept(NvxCode::Open);
    // Empty brackets are read by some members, left by others: the walker's.
    if (node.Written && Peek() == NvxCode::Close) return -1;
    while (node.Written) {
      const int32_t start = position_;
      const size_t first = out_.nodes_.size();
      const int32_t argument = Expression();
      if (argument < 0) return -1;
      out_.nodes_[static_cast<size_t>(argument)].Operand = NvxLeadingOperand(code_, start, out_.nodes_, first);
      node.Choices.push_back(argument);
      if (!Accept(NvxCode::And)) break;
    }
    if (node.Written && !Accept(NvxCode::Close)) return -1;
    const TNvxBuiltinGroups& groups = NvxBuiltinGroups();
    const size_t count = node.Choices.size();
    if (Group == NvxCode::GroupMisc && (groups.MiscDecodable == nullptr || !groups.MiscDecodable(node.Number)))
      return -1; // its readers take arrays, columns or field lists from the code
    if (Group == NvxCode::GroupText && count == 1 && node.Written && groups.PureText != nullptr &&
        (node.Text = groups.PureText(node.Number)) != nullptr) {
      node.Op = TNvxDecodedNode::TOp::TextFunction;
    } else if (Group == NvxCode::GroupSearch && node.Written && groups.PureTwoText != nullptr &&
               (node.TwoTexts = groups.PureTwoText(node.Number)) != nullptr &&
               (count == 2 || (count == 1 && groups.SecondTextOptional != nullptr &&
                               groups.SecondTextOptional(node.Number)))) {
      node.Op = TNvxDecodedNode::TOp::TwoTextFunction;
    } else {
      node.Op = TNvxDecodedNode::TOp::Builtin;
      node.Text = nullptr;
      node.TwoTexts = nullptr;
      switch (Group) {
        case NvxCode::GroupText: node.Group = groups.Text; break;
        case NvxCode::GroupSearch: node.Group = groups.TwoText; break;
        case NvxCode::GroupDateTime: node.Group = groups.DateTime; break;
        case NvxCode::GroupNumeric: node.Group = groups.Numeric; break;
        case NvxCode::GroupTable: node.Group = groups.Table; break;
        case NvxCode::GroupTextFile: node.Group = NvxEvalTextFileFunction; break;
        case NvxCode::GroupAttribute: node.Group = NvxEvalTextAttributeFunction; break;
        default: node.Group = groups.Misc; break;
      }
      if (node.Group == nullptr) return -1; // not registered: the walker's error
      return Add(std::move(node));
    }
    node.Left = node.Choices[0];
    node.Right = count == 2 ? node.Choices[1] : -1;
    node.Choices.clear();
    return Add(std::move(node));
  }

  // "v := expression", the whole statement.
  bool AssignStatement(TNvxDecodedStatement& Statement) {
    if (!Enter()) return false;
    ++position_;
    Statement.Variable = Word();
    Statement.Local = Local(Statement.Variable);
    ++position_; // ":="
    Statement.Expression = Expression();
    --depth_;
    if (Statement.Expression < 0) return false;
    Statement.InnerEnd = position_;
    // The assigned value is the factor's: no substring, and the term and the
    // expression around it find no operator left, only their tail.
    if (Peek() == NvxCode::OpenBracket || !NoTail()) return false;
    Statement.End = position_;
    Statement.Kind = TNvxDecodedStatement::TKind::Assign;
    const TNvxDecodedNode& value = out_.nodes_[static_cast<size_t>(Statement.Expression)];
    if (value.Op == TNvxDecodedNode::TOp::Add) {
      const TNvxDecodedNode& left = out_.nodes_[static_cast<size_t>(value.Left)];
      // A call in the appended part may change the variable after the
      // walker read it: such a statement is a plain assignment.
      if (left.Op == TNvxDecodedNode::TOp::Variable && left.Variable == Statement.Variable && !HasCall(value.Right)) {
        Statement.Kind = TNvxDecodedStatement::TKind::Append;
        Statement.Appended = value.Right;
      }
    }
    return true;
  }

  // Whether the NLoop at Start is the whole statement: no operator, no
  // conversion and no rounding follows its construct.
  bool LoopIsStatement(int32_t Start) {
    const TNvxScopedValue<int32_t> after(position_, Start + ByteAt(Start + 2) + 4);
    switch (Peek()) {
      case NvxCode::Plus:
      case NvxCode::Minus:
      case NvxCode::Multiply:
      case NvxCode::Divide:
      case NvxCode::Mod:
      case NvxCode::Div: return false;
      default: return NoTail();
    }
  }

  // NLoop(v, count, statements), the whole statement; as EvalNLoop reads it.
  bool LoopStatement(TNvxDecodedStatement& Statement) {
    if (!Enter()) return false;
    ++position_;
    if (!LoopConstruct(Statement)) return false;
    --depth_;
    if (!NoTail()) return false;
    Statement.End = position_;
    Statement.Kind = TNvxDecodedStatement::TKind::Loop;
    return true;
  }

  // NLoop inside an expression: its construct a statement of its own,
  // which the node runs (the loop's place in Variable); the value is the
  // count. The node is as tall as the tallest tree of its construct.
  int32_t InnerLoop() {
    const size_t firstNode = out_.nodes_.size();
    TNvxDecodedStatement loop;
    loop.Start = position_ - 1;
    if (!LoopConstruct(loop) || out_.statements_.size() > UINT16_MAX) return -1;
    loop.End = loop.LoopEnd;
    loop.Kind = TNvxDecodedStatement::TKind::Loop;
    return ConstructNode(TNvxDecodedNode::TOp::Loop, std::move(loop), firstNode);
  }

  // NLoop's construct after its byte, as EvalNLoop reads it: the marker, the
  // length, the variable, the count and the body's statements; it ends past
  // the construct.
  bool LoopConstruct(TNvxDecodedStatement& Statement) {
    if (!Accept(NvxCode::NLoopMarker)) return false;
    const int32_t lengthAt = position_;
    const int32_t length = Peek();
    if (length < 0) return false;
    ++position_;
    Statement.LoopEnd = lengthAt + length + 2;
    Statement.BodyEnd = lengthAt + length + 1;
    if (Statement.LoopEnd - 1 > static_cast<int32_t>(code_.size())) return false;
    if (!Accept(NvxCode::Variable) || position_ + 1 > static_cast<int32_t>(code_.size())) return false;
    Statement.Variable = Word();
    Statement.Local = Local(Statement.Variable);
    if (!Accept(NvxCode::And)) return false;
    Statement.Expression = Expression();
    if (Statement.Expression < 0) return false;
    Statement.BodyStart = position_;
    std::vector<int32_t> body;
    {
      // The body ends at its closing 0, as the walker bounds it.
      const TNvxScopedValue<std::string_view> bound(code_, code_.substr(0, size_t(Statement.BodyEnd)));
      while (position_ < Statement.BodyEnd) {
        if (!Accept(NvxCode::And) || !ListStatement(body)) return false;
      }
    }
    KeepBody(Statement, body);
    position_ = Statement.LoopEnd;
    return true;
  }

  // A statement of a loop's body or of ExecMacro, after its ",": read, and
  // the position moved past it.
  bool ListStatement(std::vector<int32_t>& Body) {
    const int32_t inner = this->Statement(position_);
    if (inner < 0) return false;
    Body.push_back(inner);
    position_ = out_.statements_[static_cast<size_t>(inner)].End;
    return true;
  }
  void KeepBody(TNvxDecodedStatement& Statement, const std::vector<int32_t>& Body) {
    Statement.Body = static_cast<int32_t>(out_.bodies_.size());
    Statement.BodyCount = static_cast<int32_t>(Body.size());
    out_.bodies_.insert(out_.bodies_.end(), Body.begin(), Body.end());
  }

  // ExecMacro("(" the module's name {"," expression} ")"), as EvalExecMacro
  // reads it: each expression a statement of the construct, which the node
  // runs in the module (the construct's place in Variable). The node is as
  // tall as the tallest tree of its expressions.
  int32_t Macro() {
    const size_t firstNode = out_.nodes_.size();
    TNvxDecodedStatement macro;
    macro.Start = position_ - 1;
    macro.Kind = TNvxDecodedStatement::TKind::Macro;
    TNvxVariant module;
    if (!Accept(NvxCode::Open) || Peek() != NvxCode::StringConst || ReadCodeConstant(code_, position_, module) != 0 ||
        module.Kind() != kEasyTypeString || module.Text().empty() || out_.names_.size() > UINT16_MAX)
      return -1; // the walker reports it
    macro.Variable = static_cast<uint16_t>(out_.names_.size());
    out_.names_.push_back(module.Text());
    macro.BodyStart = position_;
    std::vector<int32_t> body;
    while (Accept(NvxCode::And)) {
      if (!ListStatement(body)) return -1;
    }
    if (!Accept(NvxCode::Close) || out_.statements_.size() > UINT16_MAX) return -1;
    KeepBody(macro, body);
    macro.End = position_;
    return ConstructNode(TNvxDecodedNode::TOp::Macro, std::move(macro), firstNode);
  }

  // The node of a construct kept as a statement of the code's own (the
  // statement's place in Variable), as tall as the tallest of the nodes
  // read for it from FirstNode on.
  int32_t ConstructNode(TNvxDecodedNode::TOp Op, TNvxDecodedStatement Construct, size_t FirstNode) {
    TNvxDecodedNode node;
    node.Op = Op;
    node.Variable = static_cast<uint16_t>(out_.statements_.size());
    node.Nesting = depth_ - statementBase_;
    out_.statements_.push_back(std::move(Construct));
    return Add(std::move(node), HeightSince(FirstNode));
  }

  std::string_view code_;
  TNvxDecodedCode& out_;
  std::vector<int32_t> heights_; // per node
  int32_t position_ = 1;
  int32_t depth_ = 0;
  int32_t maxDepth_ = 0;
  int32_t statementBase_ = 0;
};

std::unique_ptr<TNvxDecodedCode> TNvxDecodedCode::Translate(std::string_view Code, int32_t Start) {
  auto decoded = std::make_unique<TNvxDecodedCode>();
  TNvxCodeTranslator translator(Code, *decoded);
  decoded->root_ = translator.Statement(Start);
  if (decoded->root_ < 0) return nullptr;
  decoded->depth_ = translator.MaxDepth();
  for (TNvxDecodedStatement& statement : decoded->statements_) {
    switch (statement.Kind) {
      case TNvxDecodedStatement::TKind::Value:
        statement.Program = decoded->integers_.Compile(*decoded, statement.Expression, -1);
        break;
      case TNvxDecodedStatement::TKind::Assign:
      case TNvxDecodedStatement::TKind::Append:
        statement.Program = decoded->integers_.Compile(*decoded, statement.Expression, statement.Local);
        break;
      case TNvxDecodedStatement::TKind::Loop:
      case TNvxDecodedStatement::TKind::Element:
      case TNvxDecodedStatement::TKind::Macro: break;
    }
  }
  return decoded;
}
