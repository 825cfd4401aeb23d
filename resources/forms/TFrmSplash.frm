object FrmSplash: TFrmSplash
  Left = 0
  Top = 0
  BorderStyle = bsNone
  Caption = 'Reelwright'
  ClientHeight = 298
  ClientWidth = 523
  Position = poScreenCenter
  SkinName = 'SplashSkinForm'
  FormShape.ShapeType = fstAuto
  FullSkin = True
  ShowAnimate = False
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  OnShow = SkinFormShow
end
