#!/usr/bin/env python3
"""Independent reader of a Kopirel data package.

Reads the CSV file with Python's csv module (GBK), checks the header lines byte for byte, the field
count of every row, that every ".tbi" named in the picture column exists in the picture folder, and
that every local picture reference in the descriptions names a file that exists.

usage: check_package.py CSV_FILE [--layout 4|5] [--rows N] [--min-rows N] [--json]
Prints a one-line summary (with --json: the item rows as a JSON list of field lists); exits non-zero with the reason on the first problem.
"""
import argparse
import csv
import io
import json
import os
import re
import sys

HEADER_4X = '宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,开始时间,心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 '
VERSION_5X = 'version 1.00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,'
HEADER_5X_EN = 'title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,item_weight,wireless_desc,subtitle'
HEADER_5X_CN = '宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,物流体积,物流重量,无线详情,宝贝卖点'


def fail(message):
    print("check_package: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("csv_file")
    parser.add_argument("--layout", type=int, choices=(4, 5))
    parser.add_argument("--rows", type=int, help="exact number of item rows expected")
    parser.add_argument("--min-rows", type=int, default=0)
    parser.add_argument("--json", action="store_true", help="print the item rows as JSON")
    args = parser.parse_args()

    raw = open(args.csv_file, "rb").read()
    if raw.startswith(b"\xef\xbb\xbf"):
        fail("the file starts with a byte-order mark")
    if raw and not raw.endswith(b"\r\n"):
        fail("the last line does not end in CR LF")
    text = raw.decode("gbk")

    if text.startswith(VERSION_5X + "\r\n"):
        layout, fields = 5, 49
        header = VERSION_5X + "\r\n" + HEADER_5X_EN + "\r\n" + HEADER_5X_CN + "\r\n"
    else:
        layout, fields = 4, 46
        header = HEADER_4X + "\r\n"
    if args.layout and args.layout != layout:
        fail("layout %d expected, the file is layout %d" % (args.layout, layout))
    if not text.startswith(header):
        fail("the header lines differ from the layout %d header" % layout)

    rows = list(csv.reader(io.StringIO(text[len(header):], newline="")))
    for number, row in enumerate(rows, 1):
        if len(row) != fields:
            fail("row %d has %d fields, not %d" % (number, len(row), fields))
    if args.rows is not None and len(rows) != args.rows:
        fail("%d rows, %d expected" % (len(rows), args.rows))
    if len(rows) < args.min_rows:
        fail("%d rows, at least %d expected" % (len(rows), args.min_rows))

    folder = os.path.splitext(args.csv_file)[0]
    picture_column = 35 if layout == 4 else 28
    description_columns = [24] if layout == 4 else [20, 47]
    tbi_count = 0
    local_count = 0
    for number, row in enumerate(rows, 1):
        for entry in filter(None, row[picture_column].split("|;")):
            name = entry.split(":", 1)[0]
            if not os.path.isfile(os.path.join(folder, name + ".tbi")):
                fail("row %d names %s.tbi, which is not in %s" % (number, name, folder))
            tbi_count += 1
        for column in description_columns:
            for reference in re.findall(r'(?:file://)?((?:/[^/"<>\s]+)+/[0-9a-f]{16}\.[A-Za-z0-9.]+)', row[column]):
                path = reference
                if not path.startswith(folder):
                    continue
                if not os.path.isfile(path):
                    fail("row %d refers to %s, which does not exist" % (number, path))
                local_count += 1
    if args.json:
        print(json.dumps(rows, ensure_ascii=False))
        return
    print("package ok: layout %d, %d rows, %d pictures, %d local description pictures"
          % (layout, len(rows), tbi_count, local_count))


if __name__ == "__main__":
    main()
