<?xml version="1.0" encoding="UTF-8"?>
<report version="1" title="资产标签">
  <page paper="" width="80" height="56" left="3" top="3" right="3" bottom="3"/>
  <band type="masterData" height="48">
    <text x="0" y="0" width="74" height="6" size="11" style="bold" align="center" frame="bottom">固定资产标签</text>
    <barcode name="bh" x="7" y="7" width="60" height="14">[line.bh]</barcode>
    <text x="0" y="22" width="37" height="5" size="8">名称:[line.mc]</text>
    <text x="37" y="22" width="37" height="5" size="8">类别:[line.lb]</text>
    <text x="0" y="27" width="37" height="5" size="8">型号:[line.xh]</text>
    <text x="37" y="27" width="37" height="5" size="8">厂家:[line.sccj]</text>
    <text x="0" y="32" width="37" height="5" size="8">入帐:[line.ccrq]</text>
    <text x="37" y="32" width="37" height="5" size="8">部门:[line.bm]</text>
    <text x="0" y="37" width="37" height="5" size="8">状况:[line.syqk]</text>
    <text x="37" y="37" width="37" height="5" size="8">存放:[line.cfdd]</text>
    <text x="0" y="42" width="74" height="5" size="8">保管员:[line.bgy]</text>
  </band>
</report>
