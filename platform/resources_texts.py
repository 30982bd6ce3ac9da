#!/usr/bin/env python3
# Writes platform/resources_texts.cpp, the string table in English and Chinese (GBK):
#   python3 platform/resources_texts.py platform/resources_texts.cpp
# Ids are the program's; texts that only need to carry a meaning are written plainly.
import sys

def c_literal(b: bytes) -> str:
    out = []
    for ch in b:
        if ch == 0x22: out.append('\\"')
        elif ch == 0x5C: out.append('\\\\')
        elif ch == 0x0A: out.append('\\n')
        elif 0x20 <= ch < 0x7F: out.append(chr(ch))
        else: out.append('\\%03o' % ch)
    return '"' + ''.join(out) + '"'

T = []  # (id, english, chinese-utf8 or bytes)
def t(i, en, zh): T.append((i, en, zh))

t(142, 'Page ', '页面')
t(192, 'Flash movie', 'Flash 动画')
t(1300, 'Normal', '正文')
t(1301, 'Body', '正文段落')
t(2061, 'Other fonts', '其他字体')
t(4095, b'\xa1\xa1', b'\xa1\xa1')
t(4104, 'Titles (*%s;*%s)|*%s;*%s||', '多媒体作品 (*%s;*%s)|*%s;*%s||')
t(4105, 'Cannot open the index file of the title.', '无法打开作品的索引文件。')
t(4106, 'Cannot read the sub-pages of page "%s".', '无法读取页面“%s”的子页面。')
t(4107, 'Cannot read the objects of page "%s".', '无法读取页面“%s”的对象。')
t(4108, 'Cannot read the page list of the title.', '无法读取作品的页面列表。')
t(4147, 'Media error', '媒体错误')
t(4154, 'No default printer is installed.', '没有安装默认打印机。')
t(4176, 'This file is not a title file.', '此文件不是多媒体作品文件。')
t(4361, 'Cannot open the content file of the title.', '无法打开作品的内容文件。')
t(5120, 'Subscript', '下标')
t(5121, 'Superscript', '上标')
for k, (en, zh) in enumerate([('Black', '黑色'), ('Text black', '文字黑'), ('White', '白色'), ('Red', '红色'),
                              ('Green', '绿色'), ('Blue', '蓝色'), ('Cyan', '青色'), ('Magenta', '品红'), ('Yellow', '黄色')]):
    t(5392 + k, en, zh)
t(5408, 'charset.drv', 'charset.drv')
t(8288, 'SimSun', '宋体')
t(8576, 'Title Player', '多媒体播放器')
t(8752, 'CD audio', 'CD 音频')
t(8753, 'Movie file:', '动画文件：')
t(8883, 'This title was made for a newer version of the player and cannot be played.', '此作品需要更新版本的播放器，无法播放。')
t(8884, 'The player needs a display of at least 256 colours.', '播放器需要 256 色以上的显示模式。')
t(9025, 'Script', '脚本')
t(9072, 'Object ', '对象')
t(9073, ' condition', '的条件')
t(9074, ' sound end condition', '的声音结束条件')
t(9075, ' action program', '的动作程序')
t(9076, 'A movie is playing. Close the title?', '影片正在播放。要关闭作品吗？')
t(16129, 'Script error', '脚本错误')
t(16130, '%s\nLine %d: %s\n\nStop playing the title?', '%s\n第 %d 行：%s\n\n要停止播放作品吗？')
t(16131, 'Title script (compiling)', '作品脚本（编译）')
t(16132, 'Title script (running)', '作品脚本（运行）')
t(61697, 'Error while reading the title file.', '读取作品文件时出错。')
t(62027, 'Vector fonts', '矢量字体')

# Localized property names.
for i, en, zh in [(20512, '_Left', '左'), (20513, '_Top', '上'), (20514, '_Right', '右'), (20515, '_Bottom', '下'),
                  (20528, 'PointCounts', '点数'), (20544, 'StartAng', '起始角'), (20545, 'EndAng', '终止角'),
                  (20576, 'FileName', '文件名'), (20577, 'DispAttr', '显示方式'), (20578, 'Transparent', '透明'),
                  (20579, 'TransColor', '透明色'), (20592, 'Caption', '标题'), (20593, 'CurState', '状态'),
                  (20594, 'UseImage', '使用图像'), (20595, 'UpImageFile', '弹起图像'), (20596, 'DownImageFile', '按下图像'),
                  (20608, 'OuterWidth', '外框宽度'), (20609, 'MidWidth', '中框宽度'), (20610, 'InnerWidth', '内框宽度'),
                  (20611, 'HasBorder', '边框'), (20612, 'Style', '样式')]:
    t(i, en, zh)

# Script status texts.
status = {
 0x4002: ('A built-in function failed.', '内部函数执行失败。'),
 0x4003: ('Invalid character in the script.', '脚本中有非法字符。'),
 0x4004: ('Syntax error.', '语法错误。'),
 0x4005: ('String not closed.', '字符串没有结束。'),
 0x4006: ('Label defined twice.', '标号重复定义。'),
 0x4007: ('A keyword cannot be used as a name.', '关键字不能用作名字。'),
 0x4008: ('Name already used.', '名字已被使用。'),
 0x4009: ('Unknown type.', '未知的类型。'),
 0x400A: ('Undefined label.', '标号没有定义。'),
 0x400C: ('Operand missing.', '缺少操作数。'),
 0x400D: ('")" missing or too many subscripts.', '缺少“)”或下标过多。'),
 0x400E: ('Subscript out of range.', '下标越界。'),
 0x400F: ('Unknown function.', '未知的函数。'),
 0x4010: ('Name of a built-in function or constant.', '与内部函数或常量同名。'),
 0x4011: ('Name of a PUBLIC variable.', '与 PUBLIC 变量同名。'),
 0x4012: ('Types do not match.', '类型不匹配。'),
 0x4013: ('GOSUB nested too deep.', 'GOSUB 嵌套过深。'),
 0x4014: ('RETURN without GOSUB.', 'RETURN 没有对应的 GOSUB。'),
 0x4016: ('Value is not a number.', '值不是数字。'),
 0x4017: ('"." without a TYPE variable.', '“.”前面不是 TYPE 变量。'),
 0x4018: ('ELSEIF without IF.', 'ELSEIF 没有对应的 IF。'),
 0x4019: ('ELSE without IF, or a second ELSE.', 'ELSE 没有对应的 IF，或 ELSE 重复。'),
 0x401A: ('END IF without IF, or IF without END IF.', 'END IF 与 IF 不匹配。'),
 0x401B: ('IF without THEN.', 'IF 缺少 THEN。'),
 0x401C: ('AS expected.', '缺少 AS。'),
 0x401D: ('DIM must start a statement.', 'DIM 必须在语句开头。'),
 0x401E: ('TYPE or DECLARE must start a statement.', 'TYPE 或 DECLARE 必须在语句开头。'),
 0x401F: ('Unknown component.', '未知的成员。'),
 0x4020: ('A whole array cannot be used as a value.', '不能把整个数组当作值使用。'),
 0x4021: ('Wrong number of subscripts.', '下标个数不对。'),
 0x4023: ('FOR without NEXT at the end of the program.', 'FOR 没有对应的 NEXT。'),
 0x4024: ('NEXT without FOR.', 'NEXT 没有对应的 FOR。'),
 0x4025: ('GOSUB without RETURN at the end of the program.', 'GOSUB 没有返回。'),
 0x4026: ('Too many TYPEs.', 'TYPE 定义过多。'),
 0x4027: ('Type name missing.', '缺少类型名。'),
 0x4028: ('Bad fixed string length.', '定长字符串的长度不对。'),
 0x4029: ('IF nested too deep.', 'IF 嵌套过深。'),
 0x402A: ('FOR nested too deep.', 'FOR 嵌套过深。'),
 0x402B: ('DO nested too deep.', 'DO 嵌套过深。'),
 0x402C: ('LOOP without DO.', 'LOOP 没有对应的 DO。'),
 0x402D: ('DO without LOOP.', 'DO 没有对应的 LOOP。'),
 0x402E: ('LOOP WHILE or UNTIL after DO WHILE or UNTIL.', 'DO 和 LOOP 不能同时带条件。'),
 0x402F: ('WHILE without an open DO.', 'WHILE 没有对应的 DO。'),
 0x4030: ('UNTIL without an open DO.', 'UNTIL 没有对应的 DO。'),
 0x4031: ('DECLARE without FUNCTION.', 'DECLARE 缺少 FUNCTION。'),
 0x4032: ('These values cannot be compared.', '这些值不能比较。'),
 0x4033: ('STEP cannot be 0.', 'STEP 不能为 0。'),
 0x4034: ('Name of a parameter.', '与参数同名。'),
 0x4035: ('LIB missing.', '缺少 LIB。'),
 0x4036: ('Library name missing or not closed.', '缺少库名或库名没有结束。'),
 0x4037: ('Declared function has no body.', '声明的函数没有函数体。'),
 0x4038: ('A DLL function cannot return a TYPE or ANY.', 'DLL 函数不能返回 TYPE 或 ANY。'),
 0x4039: ('TYPE or STRING*n parameter needs BYVAL or BYREF.', 'TYPE 或 STRING*n 参数需要 BYVAL 或 BYREF。'),
 0x403A: ('Too many temporaries in a DLL call.', 'DLL 调用的临时变量过多。'),
 0x403C: ('FUNCTION inside FUNCTION.', 'FUNCTION 不能嵌套。'),
 0x403D: ('Declaration differs from an earlier one.', '声明与前面的不一致。'),
 0x403E: ('Second body of a function.', '函数体重复。'),
 0x403F: ('END FUNCTION without FUNCTION.', 'END FUNCTION 没有对应的 FUNCTION。'),
 0x4041: ('FUNCTION without END FUNCTION.', 'FUNCTION 缺少 END FUNCTION。'),
 0x4042: ('Calls nested too deep.', '函数调用嵌套过深。'),
 0x4043: ('PUBLIC is allowed only in the title script.', 'PUBLIC 只能用于作品脚本。'),
 0x4044: ('Division by zero.', '除数为零。'),
 0x4045: ('Name of a PUBLIC function.', '与 PUBLIC 函数同名。'),
 0x4046: ('GOTO or GOSUB to a DATA label.', 'GOTO 或 GOSUB 不能转到 DATA 标号。'),
 0x4047: ('RESTORE to a code label.', 'RESTORE 不能转到程序标号。'),
 0x4048: ('Bad DATA item.', 'DATA 数据项不对。'),
 0x4049: ('A TYPE name cannot have a suffix.', 'TYPE 名字不能带后缀。'),
 0x404A: ('More than 20 dimensions.', '数组维数超过 20。'),
 0x404B: ('READ past the end of the DATA.', 'READ 超出了 DATA。'),
 0x404C: ('")" without "(".', '“)”没有对应的“(”。'),
 0x404D: ('"," expected between arguments.', '参数之间缺少“,”。'),
 0x404E: ('A script TYPE cannot be passed to a PUBLIC ANY parameter.', '脚本 TYPE 不能传给 PUBLIC ANY 参数。'),
 0x404F: ('TREAT misused.', 'TREAT 用法不对。'),
 0x4050: ('Dynamic array used before REDIM.', '动态数组在 REDIM 之前使用。'),
 0x4051: ('REDIM misused.', 'REDIM 用法不对。'),
 0x4053: ('Math error in "^".', '“^”运算出错。'),
 0x4054: ('More than 10 INPUT variables.', 'INPUT 变量超过 10 个。'),
 0x4056: ('INPUT into a variable of another type.', 'INPUT 的变量类型不对。'),
 0x4057: ('Number too large.', '数值太大。'),
 0x4058: ('AS ANY is not allowed for a variable or component.', '变量或成员不能用 AS ANY。'),
 0x4059: ('DLL calls are not allowed here.', '这里不能调用 DLL。'),
 0x4060: ('EXIT misused.', 'EXIT 用法不对。'),
 0x4061: ('EXIT FUNCTION or END FUNCTION outside a function.', 'EXIT FUNCTION 或 END FUNCTION 不在函数中。'),
 0x4500: ('The file could not be opened.', '无法打开文件。'),
 0x4501: ('Invalid file number.', '文件号无效。'),
 0x4502: ('The file was not opened for this operation.', '文件的打开方式不允许这个操作。'),
}
for code in range(0x4002, 0x4062):
    en, zh = status.get(code, ('Script error.', '脚本错误。'))
    t(code, en, zh)
for code in (0x4500, 0x4501, 0x4502):
    t(code, *status[code])

# String lists: a count, then the entries at the following ids.
def slist(first, entries_en, entries_zh=None):
    entries_zh = entries_zh or entries_en
    t(first, str(len(entries_en)), str(len(entries_zh)))
    for k, (en, zh) in enumerate(zip(entries_en, entries_zh)):
        t(first + 1 + k, en, zh)

# Font name patterns: three base-36 digits (the class value), then text found in face names.
slist(8192, ['009特粗', '007粗', '003细', '009Heavy', '007Bold', '003Light'])
slist(8224, ['412仿宋', '410宋', '711楷', '712隶', '391圆', '390黑'])
slist(8272, ['001简', '002繁'])
patterns = ['*.bmp;*.dib;*.jpg;*.jpeg;*.tif;*.tiff;*.pcx;*.gif;*.tga;*.img;*.put;*.wmf;*.emf;*.eps;*.dxf;*.plt;*.adi',
            '*.tif;*.tiff', '*.jpg;*.jpeg;*.jpe', '*.bmp;*.dib;*.rle', '*.pcx', '*.gif', '*.tga', '*.img', '*.put',
            '*.wmf', '*.emf', '*.eps', '*.dxf', '*.plt;*.hgl', '*.adi']
numbers = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '51', '52', '65537', '65538', '65539', '65540']
slist(8352, patterns)
slist(8368, numbers)

def gbk(x):
    return x if isinstance(x, bytes) else x.encode('gbk')
def ascii_en(x):
    return x if isinstance(x, bytes) else x.encode('gbk')

T.sort()
ids = [i for i, _, _ in T]
assert len(ids) == len(set(ids)), [i for i in ids if ids.count(i) > 1]

out = []
out.append('// The string table of the resource bundle, in English and in Chinese (GBK bytes; the')
out.append('// comment above each Chinese text shows it). Written by resources_texts.py; edit the texts there.')
out.append('')
out.append('#include "platform/resources_texts.h"')
out.append('')
out.append('namespace platform {')
out.append('')
out.append('const ResourceTextEntry kResourceTexts[] = {')
for i, en, zh in T:
    zh_b = gbk(zh)
    en_b = ascii_en(en)
    shown = zh if isinstance(zh, str) else 'two-byte space'
    shown = shown.replace('\n', ' ')
    if any(ord(c) > 127 for c in shown) or isinstance(zh, bytes):
        out.append('    // %s' % shown)
    out.append('    {%d, %s, %s},' % (i, c_literal(en_b), c_literal(zh_b)))
out.append('};')
out.append('')
out.append('const size_t kResourceTextCount = sizeof(kResourceTexts) / sizeof(kResourceTexts[0]);')
out.append('')
out.append('}  // namespace platform')
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
print(len(T), 'texts')
